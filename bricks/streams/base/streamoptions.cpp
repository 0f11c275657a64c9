/*
 * Pulls single items out of a stream entry's options text: one function cuts out a value, the
 * number reader parses what that returns, and the FourCC packer works on any text.
 */
#include "bricks/streams/base/streamoptions.h"

#include <algorithm>

namespace streamoptions {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

QByteArray text(const QByteArray& options, const char* name)
{
    // This is a plain substring search, so `name` needs its dash and equals sign: "-width=" in
    // "-width=704 -height=576" yields "704".
    const qsizetype at = options.indexOf(name);
    if (at < 0)
        return {};
    const qsizetype from = at + qsizetype(qstrlen(name));
    qsizetype to = from;
    while (to < options.size() && !isBlank(options[to]) && options[to] != '\0')
        ++to;
    return options.mid(from, to - from);
}

int64_t number(const QByteArray& options, const char* name)
{
    const QByteArray value = text(options, name);
    qsizetype i = 0;
    while (i < value.size() && isBlank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    int64_t n = 0;
    // Clamping at each digit keeps n * 10 well inside 64 bits; longer numbers stay at INT32_MAX.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = std::min<int64_t>(n * 10 + (value[i] - '0'), INT32_MAX);
    return negative ? -n : n;
}

uint32_t fourcc(const QByteArray& text)
{
    uint32_t word = 0;
    // "H264" packs to 0x34363248.
    for (qsizetype i = 0; i < 4 && i < text.size() && text[i] != '\0'; ++i)
        word |= uint32_t(uint8_t(text[i])) << (8 * i);
    return word;
}

} // namespace streamoptions
