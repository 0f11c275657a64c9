/*
 * Converts raw bytes to a printable one-line form and back. Writing looks at one byte at a time,
 * while reading runs a small state machine that switches between plain text, the byte after a
 * backslash, and the digits of a hexadecimal escape. Neither direction reports errors; malformed
 * input is still turned into some result.
 */
#include "settings/inifile/iniescape.h"

namespace iniescape {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a byte that is no hexadecimal digit, since 0 is a valid digit value.
    return -1;
}

enum class eState
{
    Normal,
    Escape,
    Hex
};

} // namespace

QByteArray escape(const QByteArray& value)
{
    static const char kDigits[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(value.size());
    for (char ch : value) {
        // The unsigned copy keeps the range test and the shift below right for bytes above 0x7F,
        // where char may be negative: 0xE9 is written as \xe9.
        const auto b = uint8_t(ch);
        switch (b) {
        case 0x09:
            out += "\\t";
            break;
        case 0x0A:
            out += "\\n";
            break;
        case 0x0D:
            out += "\\r";
            break;
        case 0x5C:
            out += "\\\\";
            break;
        default:
            if (b >= 0x20 && b <= 0x7F) {
                out += ch;
            } else {
                out += "\\x";
                out += kDigits[b >> 4];
                out += kDigits[b & 15];
            }
        }
    }
    return out;
}

QByteArray unescape(const QByteArray& stored)
{
    QByteArray out;
    out.reserve(stored.size());
    eState state = eState::Normal;
    int digits = 0;
    int value = 0;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        switch (state) {
        case eState::Normal:
            if (c == '\\')
                state = eState::Escape;
            else
                out += c;
            break;
        case eState::Escape:
            // Set before the inner switch, so each escape returns to plain text unless the 'x'
            // case overrides it.
            state = eState::Normal;
            switch (c) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x':
                state = eState::Hex;
                digits = 0;
                value = 0;
                break;
            default:
                out += '\\';
                // Stepping back is enough because the state is already Normal: \q comes out as \q.
                --i; // the byte is handled again as a plain one
            }
            break;
        case eState::Hex:
            // Other bytes are passed over without leaving the state: in \x4g1 the g is skipped and
            // the result is 0x41, the letter A.
            if (const int v = hexValue(c); v >= 0) {
                value = value * 16 + v;
                if (++digits == 2) {
                    out += char(value);
                    state = eState::Normal;
                }
            }
            break;
        }
    }
    return out;
}

} // namespace iniescape
