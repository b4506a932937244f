#pragma once

#include "platform/DataProtection.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>

// Test double of the per-user protection: "fake:" + base64 of the reversed UTF-8 bytes, so a
// protected value is recognisable in a file but never equal to the plain text. Can be told to
// fail, as a missing or broken key would.
class FakeDataProtection : public DataProtection {
public:
    static constexpr char kPrefix[] = "fake:";

    QString Protect(const QString& plain) override
    {
        if (failing)
            return {};
        QByteArray bytes = plain.toUtf8();
        std::reverse(bytes.begin(), bytes.end());
        return QLatin1String(kPrefix) + QString::fromLatin1(bytes.toBase64());
    }

    std::optional<QString> Unprotect(const QString& protectedText) override
    {
        if (failing || !protectedText.startsWith(QLatin1String(kPrefix)))
            return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(
            protectedText.sliced(qsizetype(sizeof kPrefix - 1)).toLatin1(),
            QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        QByteArray bytes = decoded.decoded;
        std::reverse(bytes.begin(), bytes.end());
        return QString::fromUtf8(bytes);
    }

    // Set to make both directions fail.
    bool failing = false;
};
