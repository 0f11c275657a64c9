#pragma once

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QStringView>

// What a glyph atlas is made of, shared by the program that renders atlases and by whoever reads
// them: the font key written into every file name, the letter table file, the progress
// values on standard output, and the single-byte table that maps bytes to letters.
namespace glyphatlas {

// One atlas holds a letter for every byte value.
constexpr int kLetterCount = 256;

// The letter table: an INI file with an array of kLetterCount entries of four integer keys.
inline constexpr char kRectsArray[] = "rects";
inline constexpr char kKeyX[] = "x";
inline constexpr char kKeyY[] = "y";
inline constexpr char kKeyW[] = "w";
inline constexpr char kKeyH[] = "h";
inline constexpr char kAtlasExtension[] = "png";
inline constexpr char kRectsExtension[] = "rects";
inline constexpr char kAtlasFormat[] = "PNG";

// The generator reports progress as signed 32-bit big-endian integers, 0 to 100; 100 means both
// files are complete.
constexpr int kProgressDone = 100;
constexpr int kProgressValueBytes = 4;

// A font key: family, size, weight (-1 the family's default), border width and the
// two colours. Its text form joins the fields with "_" and names the atlas files.
struct FontKey
{
    QString name;
    int size = -1;
    int weight = -1;
    int border = 0;
    QRgb text = 0xffffffff;
    QRgb borderColour = 0xff000000;
};

// The text form: name, size, weight, border, then both colours as lower-case hexadecimal of their
// ARGB value without leading zeros.
QString keyText(const FontKey& key);

// Finds the first text form inside `text` (a leading folder and a trailing extension are
// skipped). False when there is none or a number does not fit its field.
bool parseKey(QStringView text, FontKey* key);

// The cache file of a key: "<folder>/<text form>.<extension>".
QString cacheFile(const QString& folder, const QString& textForm, const char* extension);

// The single-byte table of the atlas (Windows-1251). A byte with no letter (0x98) maps to
// U+FFFD; bytes below 0x80 map to themselves.
char16_t letterOf(unsigned char byte);

// The atlas bytes of a text: one byte per character, '?' for a character the table lacks.
QByteArray atlasBytes(QStringView text);

} // namespace glyphatlas
