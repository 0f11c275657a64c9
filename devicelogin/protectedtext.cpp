/*
 * Seals short texts with AES-256-GCM under a key file that belongs to the current user. protect
 * creates the key if it is missing, draws a nonce and returns a prefix plus the Base64 of nonce,
 * ciphertext and tag. unprotect splits that again and returns the text only if the tag verifies,
 * so the caller must pass the same context both times. Failures come back as an empty optional.
 */
#include "devicelogin/protectedtext.h"

#include "settings/ovsettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace protectedtext {
namespace {

constexpr QLatin1String kPrefix("ovp1:");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr qsizetype kMaxSealed = 4096;

QMutex gKeyLock;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Missing is kept apart from Refused because only a missing file may lead to a new key; a refused
// one is left as it is.
enum class KeyRead
{
    Ok,
    Missing,
    Refused
};

// Reads the key, accepting only a regular file of the right size that belongs to this user and
// that nobody else may read or write.
KeyRead readKeyFile(const QString& path, QByteArray& key)
{
    // O_NOFOLLOW makes a symbolic link at the final name fail. The checks below use the
    // descriptor, so they concern the very file that is read, even if the path is replaced
    // meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyRead::Missing : KeyRead::Refused;
    struct stat st = {};
    KeyRead result = KeyRead::Refused;
    // The mask 077 covers the group and other bits: mode 0600 passes, while 0640 leaves 040 and is
    // refused.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size == kKeySize) {
        QByteArray bytes(kKeySize, '\0');
        qsizetype got = 0;
        // A read may return fewer bytes than asked for. End of file or an error leaves got below
        // 32, and the result stays Refused.
        while (got < kKeySize) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(kKeySize - got));
            if (n <= 0)
                break;
            got += n;
        }
        if (got == kKeySize) {
            key = bytes;
            result = KeyRead::Ok;
        }
    } else {
        qWarning() << "devicelogin: the key file" << path << "is not private to this user; not used";
    }
    ::close(fd);
    return result;
}

// Writes a fresh key beside the final name and links it into place, so that two processes that
// create it at once end up with the same key.
bool createKeyFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    // The temporary file sits in the same folder because a hard link cannot cross file systems.
    // mkstemp replaces the X characters in this buffer, so it then holds the real name for link
    // and unlink.
    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/.ostrovid-key-XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    unsigned char key[kKeySize];
    // The chain stops at the first failure, so a partly written key is not linked. The data is
    // synced before the final name appears.
    bool ok = RAND_bytes(key, kKeySize) == 1 && ::write(fd, key, kKeySize) == kKeySize && ::fsync(fd) == 0;
    OPENSSL_cleanse(key, sizeof key);
    ::close(fd);
    // EEXIST means another process was first, which counts as success: its key stays in place and
    // is the one used.
    if (ok && ::link(tmpl.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(tmpl.constData());
    return ok;
}

std::optional<QByteArray> userKey(bool create)
{
    // The path comes from the settings, under the settings lock: take it before this lock, so
    // the two are always taken in the same order.
    const QString path = keyFilePath();
    // Read every time: the file is tiny, and a key that was replaced or opened to others must
    // not live on in this process.
    QMutexLocker locker(&gKeyLock);
    QByteArray key;
    KeyRead r = readKeyFile(path, key);
    // Reads the file back instead of keeping the generated bytes, so the loser of a race gets the
    // winner's key.
    if (r == KeyRead::Missing && create && createKeyFile(path))
        r = readKeyFile(path, key);
    if (r != KeyRead::Ok)
        return std::nullopt;
    return key;
}

const unsigned char* u8(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

} // namespace

QString keyFilePath()
{
    return OVSettings::configPath(true) + QStringLiteral("/Ostrovid.key");
}

bool isProtected(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

std::optional<QString> protect(const QString& secret, const QByteArray& context)
{
    const std::optional<QByteArray> key = userKey(true);
    if (!key)
        return std::nullopt;
    const QByteArray plain = secret.toUtf8();
    // GCM must not reuse a nonce under the same key, so each call draws a new one.
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return std::nullopt;
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, fin = 0;
    // The order is fixed: cipher, nonce length, then key and nonce. The update with a null output
    // feeds in the context, which is authenticated but not stored, and has to precede the text.
    // The tag exists only after the final call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u8(*key), u8(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, u8(context), int(context.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &len, u8(plain),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + len, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return std::nullopt;
    // A digest of 32 digits gives 12 + 32 + 16 = 60 bytes, which is 80 Base64 characters, or 85
    // with the prefix.
    return kPrefix + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

std::optional<QString> unprotect(const QString& stored, const QByteArray& context)
{
    if (!isProtected(stored) || stored.size() > kMaxSealed)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The slices below need at least 12 + 16 = 28 bytes; exactly 28 is a sealed empty text.
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return std::nullopt;
    // No key is created here, since a new one could not open text sealed earlier.
    const std::optional<QByteArray> key = userKey(false);
    if (!key)
        return std::nullopt;
    const QByteArray sealed = decoded.decoded;
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray cipher = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.right(kTagSize);
    QByteArray plain(cipher.size(), '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, fin = 0;
    // The plain text is written before it is verified, so it may be returned only after the final
    // call has accepted the tag. Another key, a different context or altered bytes make that call
    // fail.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u8(*key), u8(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, u8(context), int(context.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, u8(cipher),
                          int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) != 1)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace protectedtext
