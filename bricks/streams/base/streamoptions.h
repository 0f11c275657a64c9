#pragma once

#include <QByteArray>

#include <cstdint>

// Options texts of stream entries: blank-separated items of a dash, a name, "=" and a value.
namespace streamoptions {

// The value of the first occurrence of `name` (for example "-width="), up to the next blank or
// the end of the text; empty when the name does not occur.
QByteArray text(const QByteArray& options, const char* name);

// The value read as a decimal integer from its leading digits, after optional white space and a
// sign; an empty or non-numeric value reads as 0.
int64_t number(const QByteArray& options, const char* name);

// The first four characters of a text as a FourCC (first character in the lowest byte); a shorter
// text leaves zero bytes.
uint32_t fourcc(const QByteArray& text);

} // namespace streamoptions
