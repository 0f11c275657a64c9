/*
 * Turns a password into hexadecimal MD5 text using Qt's QCryptographicHash, with UTF-8 as input.
 */
#include "devicelogin/passwordhash.h"

#include <QCryptographicHash>

QByteArray Md5Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QString HashPassword(const QString& password)
{
    return QString::fromLatin1(Md5Digest(password.toUtf8()).toHex());
}
