#pragma once

#include <QByteArray>

// The escaping of values in the reader settings file: tab, line feed, carriage return and the
// backslash as two-character escapes, the bytes 0x20 to 0x7F as they are, every other byte as a
// backslash, "x" and two lower-case hexadecimal digits, so that every byte reads back unchanged.
namespace iniescape {

QByteArray escape(const QByteArray& value);
// Also reads older one-digit forms as far as they are unambiguous: a hexadecimal escape takes the
// next two hexadecimal digits, dropping other bytes between them; an escape left open at the end
// of the text is dropped; an unknown escape keeps its backslash.
QByteArray unescape(const QByteArray& stored);

} // namespace iniescape
