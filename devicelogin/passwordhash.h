#pragma once

#include <QByteArray>
#include <QString>

// The 16 raw bytes of the MD5 digest (RFC 1321) of some bytes.
QByteArray Md5Digest(const QByteArray& bytes);

// The password digest recorders expect: MD5 of the password's UTF-8 bytes as 32 lower-case
// hexadecimal digits.
QString HashPassword(const QString& password);
