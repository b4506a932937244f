#pragma once

#include <QString>

#include <optional>

// Per-user protection of secrets kept in the settings file (mail password, access token):
// the protected text may be stored on disk; only this user can turn it back.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    virtual QString Protect(const QString& plain) = 0;
    // Empty when the text is not a protected value of this user.
    virtual std::optional<QString> Unprotect(const QString& protectedText) = 0;
};
