/*
 * Converts between a font key and its text form, and between atlas bytes and letters, and builds
 * the cache paths. keyText and parseKey are two ends of one format, so a change of field order or
 * number base must be made in both. letterOf is the one source of the byte table; byteTable
 * inverts it for atlasBytes.
 */
#include "platform/glyphmill/atlasformat.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace glyphatlas {

namespace {

// Windows-1251 from 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// The inverse of letterOf for bytes from 0x80 up, built at the first call; the language guards a
// local static, so threads may arrive together.
const QHash<char16_t, unsigned char>& byteTable()
{
    static const QHash<char16_t, unsigned char> table = [] {
        QHash<char16_t, unsigned char> t;
        for (int b = 0x80; b < 0x100; ++b) {
            const char16_t c = letterOf(static_cast<unsigned char>(b));
            // Byte 0x98 has no letter and gets no entry, so U+FFFD in a text becomes '?' rather
            // than 0x98.
            if (c != 0xFFFD)
                t.insert(c, static_cast<unsigned char>(b));
        }
        return t;
    }();
    return table;
}

QString colourText(QRgb rgba)
{
    return QString::number(rgba, 16);
}

} // namespace

QString keyText(const FontKey& key)
{
    return QStringLiteral("%1_%2_%3_%4_%5_%6")
        .arg(key.name)
        .arg(key.size)
        .arg(key.weight)
        .arg(key.border)
        .arg(colourText(key.text), colourText(key.borderColour));
}

bool parseKey(QStringView text, FontKey* key)
{
    // The name may hold underscores itself: "Courier_New_12_-1_0_ffffffff_ff000000" gives the name
    // "Courier_New", size 12, weight -1 and border 0. A slash cannot belong to a name, which is
    // what drops a leading folder.
    static const QRegularExpression pattern(
        QStringLiteral(R"(([^/]+)_([\d]+)_(-?[\d]+)_([\d]+)_([abcdef\d]+)_([abcdef\d]+))"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    bool ok[5] = {};
    FontKey parsed;
    parsed.name = m.captured(1);
    parsed.size = m.capturedView(2).toInt(&ok[0]);
    parsed.weight = m.capturedView(3).toInt(&ok[1]);
    parsed.border = m.capturedView(4).toInt(&ok[2]);
    parsed.text = m.capturedView(5).toUInt(&ok[3], 16);
    parsed.borderColour = m.capturedView(6).toUInt(&ok[4], 16);
    // The pattern limits the characters, not the magnitude: 1ffffffff overflows 32 bits and fails
    // here, leaving *key untouched.
    for (bool b : ok) {
        if (!b)
            return false;
    }
    *key = parsed;
    return true;
}

QString cacheFile(const QString& folder, const QString& textForm, const char* extension)
{
    return QStringLiteral("%1/%2.%3").arg(folder, textForm, QLatin1StringView(extension));
}

char16_t letterOf(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    // For example, 0xE0 gives 0x0410 + 0x20 = U+0430.
    if (byte >= 0xC0)
        return char16_t(0x0410 + (byte - 0xC0));
    return kUpperHalf[byte - 0x80];
}

QByteArray atlasBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes.append(char(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the table, one '?'
        bytes.append(char(byteTable().value(c, '?')));
    }
    return bytes;
}

} // namespace glyphatlas
