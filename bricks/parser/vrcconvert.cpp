/*
 * Converts VRC header data for VRC3 readers. vrcHeaderRecord works on a copy of the parsed header,
 * runs each descriptor through convertDescriptor, adds up the size word from the converted
 * lengths, then patches the record that headerRecord builds. vrcSoundOptions separately reads the
 * sound settings from an options text and may rewrite it in place. Neither keeps state between
 * calls.
 */
#include "bricks/parser/vrcconvert.h"

#include "bricks/messages/container/format.h"

#include <array>
#include <optional>

namespace vrcconvert {

namespace {

// Unicode code points of the KOI8-R bytes 0x80 to 0xFF.
constexpr std::array<uint16_t, 128> kKoi8Upper = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580, 0x2584,
    0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248, 0x2264, 0x2265,
    0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555,
    0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E, 0x255F, 0x2560, 0x2561, 0x0401,
    0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9, 0x044E,
    0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437,
    0x0448, 0x044D, 0x0449, 0x0447, 0x044A, 0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422,
    0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

// Writes one to three bytes by code point range; no four-byte form is needed because a uint16_t
// ends at 0xFFFF. For example, 0x0430 becomes D0 B0 and 0x2500 becomes E2 94 80.
void appendUtf8(QByteArray& out, uint16_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// A descriptor as VRC3 readers expect it.
void convertDescriptor(vrc3::TVrc3Descriptor& d)
{
    d.codec = koi8ToUtf8(d.codec);
    d.name = koi8ToUtf8(d.name);
    d.options = koi8ToUtf8(d.options);
    // Set before the text check below, so channel 253 also gets its "-koi8" option renamed.
    if (d.channel == 253)
        d.type = vrc3::kStreamText;
    if (d.type == vrc3::kStreamText) {
        const qsizetype at = d.options.indexOf("-koi8");
        if (at >= 0)
            d.options = d.options.left(at) + "-utf8" + d.options.mid(at + 5);
    }
    if (d.codec == "audio")
        d.codec = d.options.contains("-pcm") ? QByteArray("pcm ") : QByteArray("ima1");
    // Runs after the "audio" mapping, so a sound stream naming any other codec ends as "ima1".
    if (d.type == vrc3::kStreamSound && d.codec != "pcm " && d.codec != "ima1")
        d.codec = "ima1";
}

struct TRateWord
{
    qsizetype at = 0;
    qsizetype length = 0; // through the blank after the digits
    uint32_t rate = 0;
};

// The first "-rate", blanks, "=", blanks, digits and a blank.
std::optional<TRateWord> findRateWord(const QByteArray& options)
{
    // A candidate that fails a check moves the search on to the next "-rate". In "-rate = 8000
    // -pcm " the match has at 0, length 13 and rate 8000.
    for (qsizetype at = options.indexOf("-rate"); at >= 0; at = options.indexOf("-rate", at + 1)) {
        qsizetype i = at + 5;
        while (i < options.size() && options[i] == ' ')
            ++i;
        if (i >= options.size() || options[i] != '=')
            continue;
        ++i;
        while (i < options.size() && options[i] == ' ')
            ++i;
        const qsizetype digits = i;
        uint64_t rate = 0;
        while (i < options.size() && options[i] >= '0' && options[i] <= '9') {
            // Clamped at every digit, so rate * 10 cannot overflow 64 bits however many digits
            // follow.
            rate = std::min<uint64_t>(rate * 10 + uint64_t(options[i] - '0'), UINT32_MAX);
            ++i;
        }
        if (i == digits || i >= options.size() || options[i] != ' ')
            continue;
        return TRateWord{at, i + 1 - at, uint32_t(rate)};
    }
    return std::nullopt;
}

} // namespace

QByteArray koi8ToUtf8(QByteArrayView koi8)
{
    QByteArray out;
    out.reserve(koi8.size());
    for (char c : koi8) {
        const auto b = uint8_t(c);
        if (b == 0)
            break;
        if (b == '\r' || b == '\n')
            out.append(' ');
        else if (b < 0x80)
            out.append(char(b));
        else
            appendUtf8(out, kKoi8Upper[b - 0x80]);
    }
    return out;
}

HDR_T vrcHeaderRecord(const vrc3::TVrc3Header& vrc)
{
    vrc3::TVrc3Header h = vrc;
    h.name = koi8ToUtf8(vrc.name);
    // Counted after conversion, because a KOI8-R byte from 0x80 up grows to two or three bytes.
    uint32_t descriptorSize = 9 + uint32_t(h.name.size());
    for (vrc3::TVrc3Descriptor& d : h.descriptors) {
        convertDescriptor(d);
        descriptorSize += 5 + uint32_t(d.codec.size() + d.name.size() + d.options.size());
    }
    h.texts.clear();
    HDR_T record = vrc3::headerRecord(h);
    record.streams[253].type = vrc3::kStreamText;
    record.texts[1] = "utf8";
    record.texts[2] = "UTC+0";
    record.descriptorSize = descriptorSize;
    record.textSize = 0;
    // Text 0 is not counted. "utf8" and "UTC+0" contribute 6 and 7 bytes.
    for (int i = 1; i < HDR_T::kTexts; ++i)
        record.textSize += 2 + uint32_t(record.texts[i].size());
    return record;
}

TVrcSound vrcSoundOptions(QByteArray& options)
{
    TVrcSound sound;
    const std::optional<TRateWord> word = findRateWord(options);
    if (word)
        sound.rate = word->rate;
    // Without "-pcm " the channel counts as IMA ADPCM, even when no codec option is present.
    sound.ima = !options.contains("-pcm ");
    if (options.contains("-nosnd ")) {
        sound.rate = 24000;
        // The rate word goes first, while its position still fits the unmodified text; "-nosnd
        // -rate=8000 " becomes "-nosnd", two blanks and "-rate=24000".
        if (word)
            options.remove(word->at, word->length);
        options.append(" -rate=24000");
    }
    return sound;
}

} // namespace vrcconvert
