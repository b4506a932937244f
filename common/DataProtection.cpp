/*
 * Seals settings texts with AES-256-GCM under a per-user key kept in a file, and opens them again.
 * Protect and Unprotect both go through LoadKey, which reads the key file on first use and keeps
 * the key in m_key for the object's life. Only Protect lets a missing key file be created. The
 * sealed form is "dp1:" followed by the Base64 of nonce, cipher text and tag in that order, so
 * both methods must agree on the sizes and the associated data.
 */
#include "common/DataProtection.h"

#include "common/AppFolders.h"
#include "common/MessageSink.h"
#include "common/PrivateFiles.h"
#include "common/Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Marks a text as sealed in this format; Unprotect refuses a text that does not start with it.
constexpr char kPrefix[] = "dp1:";
// Binds the sealed bytes to this format, so they cannot pass for anything else.
constexpr unsigned char kAssociatedData[] = {'d', 'p', '1'};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

unsigned char* Bytes(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

const unsigned char* Bytes(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns one descriptor and closes it on every way out of a function. Copying is forbidden, since
// two owners would close the same number twice, possibly hitting a file opened in between.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Gives up ownership, for a caller that closes the descriptor itself to see the result of
    // close().
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // write() may take fewer bytes than asked, so the loop advances and goes on; a call
        // interrupted by a signal is simply repeated.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// False with errno-style reason in error; ENOENT is reported through *missing.
bool ReadKeyFile(const QString& path, QByteArray* key, bool* missing, QString* error)
{
    *missing = false;
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        *missing = errno == ENOENT;
        *error = QStringLiteral("%1: %2").arg(path, SystemError(errno));
        return false;
    }
    // Checked on the open descriptor, not on the path, so the file examined is the one read below.
    // A folder, a truncated key or a longer file is refused before any byte is used.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size != UserKeyDataProtection::kKeySize) {
        *error = QStringLiteral("%1: not a key file of %2 bytes")
                     .arg(path)
                     .arg(UserKeyDataProtection::kKeySize);
        return false;
    }
    QByteArray bytes(UserKeyDataProtection::kKeySize, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, std::size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file ended early, having shrunk since the size check. The part
        // already read is wiped, as it is key material.
        if (got <= 0) {
            OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
            *error = QStringLiteral("%1: cannot be read").arg(path);
            return false;
        }
        done += got;
    }
    *key = bytes;
    return true;
}

// Writes a fresh key beside the final name and links it into place: the key file appears
// whole or not at all, is never readable by others, and an existing one is never replaced.
bool CreateKeyFile(const QString& path, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!MakePrivateFolder(folder)) {
        *error = QStringLiteral("%1: cannot create the folder").arg(folder);
        return false;
    }
    unsigned char key[UserKeyDataProtection::kKeySize];
    unsigned char suffix[8];
    if (RAND_bytes(key, sizeof key) != 1 || RAND_bytes(suffix, sizeof suffix) != 1) {
        *error = QStringLiteral("no random bytes available");
        return false;
    }
    // Eight random bytes give 16 hex digits, so instances starting together write to different
    // temporary files. The name lies in the same folder because link() cannot cross file systems.
    const QByteArray temporary = QFile::encodeName(
        path + QStringLiteral(".new-")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(suffix), sizeof suffix).toHex()));

    // O_EXCL makes the call fail if the name already exists, and mode 0600 applies from creation,
    // so there is no moment at which others could open the file.
    FileDescriptor file(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(temporary), SystemError(errno));
        OPENSSL_cleanse(key, sizeof key);
        return false;
    }
    bool written = WriteAll(file.get(), reinterpret_cast<const char*>(key), sizeof key)
                   && ::fsync(file.get()) == 0;
    // errno is saved before the wipe and the later calls can change it.
    int failure = written ? 0 : errno;
    OPENSSL_cleanse(key, sizeof key);
    // close() can still report a write error, so its result counts as well. release() keeps the
    // destructor from closing the descriptor a second time.
    if (written && ::close(file.release()) != 0) {
        written = false;
        failure = errno;
    }
    if (!written) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(temporary), SystemError(failure));
        ::unlink(temporary.constData());
        return false;
    }
    // link() fails with EEXIST when the name is taken, whereas rename() would replace the other
    // key, and values sealed with that one could no longer be opened.
    const int linked = ::link(temporary.constData(), QFile::encodeName(path).constData());
    // Saved at once, since the unlink below may overwrite errno.
    const int linkError = errno;
    ::unlink(temporary.constData());
    // Another instance may have made the key first; then that one is used.
    if (linked != 0 && linkError != EEXIST) {
        *error = QStringLiteral("%1: %2").arg(path, SystemError(linkError));
        return false;
    }
    return true;
}

} // namespace

// Just keeps the path; the key file is not touched until a text is first protected or a
// well-formed one is opened.
UserKeyDataProtection::UserKeyDataProtection(QString keyFilePath)
    : m_keyFilePath(std::move(keyFilePath))
{
}

UserKeyDataProtection::~UserKeyDataProtection()
{
    // Overwrites the key before its memory is returned. OPENSSL_cleanse is used because a plain
    // memset on memory about to be freed may be optimised away.
    if (!m_key.isEmpty())
        OPENSSL_cleanse(m_key.data(), std::size_t(m_key.size()));
}

QString UserKeyDataProtection::DefaultKeyFile()
{
    return UserDataFolder() + QStringLiteral("user.key");
}

// Makes m_key ready for use; an empty m_key means that it is not loaded yet. After a failure it
// stays empty, so the next call tries the file again.
bool UserKeyDataProtection::LoadKey(bool createWhenMissing)
{
    if (!m_key.isEmpty())
        return true;
    bool missing = false;
    if (ReadKeyFile(m_keyFilePath, &m_key, &missing, &m_lastError))
        return true;
    // Creation is limited to a file that does not exist. An unreadable or wrongly sized one is
    // left alone, since a new key could not open the values sealed before.
    if (!missing || !createWhenMissing)
        return false;
    if (!CreateKeyFile(m_keyFilePath, &m_lastError))
        return false;
    // Read back from the file instead of taken from CreateKeyFile: if another instance linked its
    // key first, that key is the one to use.
    return ReadKeyFile(m_keyFilePath, &m_key, &missing, &m_lastError);
}

// Returns the sealed text, or an empty text on failure; a success can be told apart because it
// starts with the prefix. Five UTF-8 bytes become 12 + 5 + 16 = 33 bytes, which is 44 Base64
// characters, or 48 with the prefix.
QString UserKeyDataProtection::Protect(const QString& plain)
{
    const QByteArray plainBytes = plain.toUtf8();
    // OpenSSL takes lengths as int, hence the upper bound on the text.
    if (!LoadKey(true) || plainBytes.size() > std::numeric_limits<int>::max() - kTagSize) {
        // One message per object, so saving many protected values does not show the same failure
        // repeatedly.
        if (!m_failureShown) {
            m_failureShown = true;
            ShowUserMessage(Translate(QStringLiteral("Protected settings cannot be saved"))
                            + QStringLiteral("\r\n") + m_lastError);
        }
        return {};
    }

    QByteArray sealed(kNonceSize + plainBytes.size() + kTagSize, Qt::Uninitialized);
    // The three pointers lead into the one buffer, which must not be resized or reassigned until
    // encryption is done.
    unsigned char* nonce = Bytes(sealed);
    unsigned char* cipher = nonce + kNonceSize;
    unsigned char* tag = cipher + plainBytes.size();
    const CipherContext context = NewContext();
    int length = 0;
    // The order matters: cipher, nonce length, then key and nonce, associated data, text, and the
    // tag last, as it exists only after the final step. The && chain stops at the first failure.
    // The nonce is drawn anew for each call because GCM loses its protection when one repeats
    // under the same key; equal texts therefore give different results.
    const bool ok = context && RAND_bytes(nonce, kNonceSize) == 1
        && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, Bytes(m_key), nonce) == 1
        && EVP_EncryptUpdate(context.get(), nullptr, &length, kAssociatedData,
                             int(sizeof kAssociatedData)) == 1
        && EVP_EncryptUpdate(context.get(), cipher, &length, Bytes(plainBytes),
                             int(plainBytes.size())) == 1
        && EVP_EncryptFinal_ex(context.get(), cipher + length, &length) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    if (!ok) {
        m_lastError = QStringLiteral("encryption failed");
        return {};
    }
    return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64());
}

// Gives no value when the prefix, the Base64, the length, the key or the tag check fails; the
// caller cannot tell which.
std::optional<QString> UserKeyDataProtection::Unprotect(const QString& protectedText)
{
    if (!protectedText.startsWith(QLatin1String(kPrefix)))
        return std::nullopt;
    // sizeof counts the closing NUL, so 5 - 1 = 4 characters are dropped.
    const QString encoded = protectedText.sliced(int(sizeof kPrefix) - 1);
    // Done before toLatin1, which cannot represent characters beyond Latin-1 and would alter the
    // text.
    for (QChar c : encoded) {
        if (c.unicode() >= 128)
            return std::nullopt;
    }
    // Without the abort option, invalid characters would be skipped and a damaged text could still
    // decode.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        encoded.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The size check guarantees the 28 bytes of nonce and tag, so cipherSize below cannot be
    // negative. LoadKey stands last, so malformed text does not cause the key file to be read.
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize || !LoadKey(false))
        return std::nullopt;

    const QByteArray& sealed = decoded.decoded;
    const qsizetype cipherSize = sealed.size() - kNonceSize - kTagSize;
    const unsigned char* nonce = Bytes(sealed);
    const unsigned char* cipher = nonce + kNonceSize;
    // A copy, because the control call takes a non-const pointer.
    QByteArray tag = sealed.right(kTagSize);
    QByteArray plain(cipherSize, Qt::Uninitialized);
    const CipherContext context = NewContext();
    int length = 0;
    // Mirrors the steps in Protect. The tag is compared in the final call, so it has to be set
    // before that, and the bytes in plain must not be used until the whole chain has succeeded. A
    // different key or one changed byte ends here.
    const bool ok = context && cipherSize <= std::numeric_limits<int>::max()
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, Bytes(m_key), nonce) == 1
        && EVP_DecryptUpdate(context.get(), nullptr, &length, kAssociatedData,
                             int(sizeof kAssociatedData)) == 1
        && EVP_DecryptUpdate(context.get(), Bytes(plain), &length, cipher, int(cipherSize)) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, Bytes(tag)) == 1
        && EVP_DecryptFinal_ex(context.get(), Bytes(plain) + length, &length) == 1;
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(plain);
}
