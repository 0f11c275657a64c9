#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Per-user protection of small secrets kept in the settings file (the remembered password
// digests): AES-256-GCM under a random key that lives in a file readable by the user alone
// (mode 0600) in the per-user settings folder. A protected text reads "ovp1:" followed by the
// base64 of nonce, cipher text and tag; the context (for a login, its url) is bound into the tag,
// so a protected value copied to another entry does not open.
namespace protectedtext {

// True when the text is in the protected form (whether or not it opens here).
bool isProtected(const QString& stored);

// The protected form of the secret, or nothing when no key could be had.
std::optional<QString> protect(const QString& secret, const QByteArray& context);

// The secret of a protected text, or nothing when it does not open (other key, other context,
// altered bytes, no key).
std::optional<QString> unprotect(const QString& stored, const QByteArray& context);

// Where the key is kept.
QString keyFilePath();

} // namespace protectedtext
