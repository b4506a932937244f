#pragma once

#include "platform/DataProtection.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Protection of the settings' secrets with a random per-user key: AES-256-GCM, the 32-byte key
// in a key file of mode 0600 (the program uses DefaultKeyFile()). Protected text is
// "dp1:" + base64(12-byte nonce, ciphertext, 16-byte tag).
//
// Protect creates the key file when it is missing. A key file that exists but cannot be used
// (wrong size, unreadable) is never replaced, since that would lose every value protected with
// it: Protect then returns an empty text, tells the user once per instance and LastError() says
// why. Unprotect only reads the key file and never creates it.
class UserKeyDataProtection : public DataProtection {
public:
    explicit UserKeyDataProtection(QString keyFilePath);
    ~UserKeyDataProtection() override;
    UserKeyDataProtection(const UserKeyDataProtection&) = delete;
    UserKeyDataProtection& operator=(const UserKeyDataProtection&) = delete;

    QString Protect(const QString& plain) override;
    // std::nullopt for anything but a dp1 text sealed with this key.
    std::optional<QString> Unprotect(const QString& protectedText) override;

    QString LastError() const { return m_lastError; }

    // UserDataFolder() + "user.key".
    static QString DefaultKeyFile();

    static constexpr int kKeySize = 32;

private:
    bool LoadKey(bool createWhenMissing);

    QString m_keyFilePath;
    QByteArray m_key;
    QString m_lastError;
    bool m_failureShown = false;
};
