/*
 * Keeps the process-wide list of loaded atlases and fills it from a cache folder. A record enters
 * the list in its constructor and leaves it in its destructor; load creates one only after the
 * picture and the letter table have passed their checks, so a failed load leaves no trace there.
 * scanFolder can drop the pointers load returns, because the list still holds the records and
 * their count starts at 1.
 */
#include "render/fonts/fontmaprecord.h"

#include "platform/glyphmill/atlasformat.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// The cache's own references end with the process: what is still loaded then is freed here.
struct RecordList
{
    QList<cFontMapRecord*> list;
    ~RecordList()
    {
        // Each destructor removes its record from `list`, so the deletion walks a copy; walking
        // `list` itself would change it under the loop.
        const QList<cFontMapRecord*> left = list;
        list.clear();
        qDeleteAll(left);
    }
};

QList<cFontMapRecord*>& records()
{
    // Built on first use, so a record made during static initialisation finds the list ready.
    static RecordList records;
    return records.list;
}

bool readLetters(const QString& path, const QSize& atlasSize,
                 std::array<QRect, cFontMapRecord::kLetterCount>* letters, QString* reason)
{
    QSettings ini(path, QSettings::IniFormat);
    const int count = ini.beginReadArray(QLatin1StringView(glyphatlas::kRectsArray));
    if (count != cFontMapRecord::kLetterCount) {
        *reason = QStringLiteral("%1 holds %2 letters").arg(path).arg(count);
        ini.endArray();
        return false;
    }
    // Edges count as inside: in a picture 256 wide, a letter at x 250 may be 6 wide (columns 250
    // to 255) but not 7.
    const QRect picture(QPoint(0, 0), atlasSize);
    for (int i = 0; i < count; ++i) {
        ini.setArrayIndex(i);
        // A missing value reads as 0, so an entry without sizes passes as an empty letter.
        const int x = ini.value(QLatin1StringView(glyphatlas::kKeyX)).toInt();
        const int y = ini.value(QLatin1StringView(glyphatlas::kKeyY)).toInt();
        const int w = ini.value(QLatin1StringView(glyphatlas::kKeyW)).toInt();
        const int h = ini.value(QLatin1StringView(glyphatlas::kKeyH)).toInt();
        const QRect letter(x, y, w, h);
        // An empty letter may sit anywhere; one with ink must lie in the picture.
        if (w < 0 || h < 0 || ((w > 0 && h > 0) && !picture.contains(letter))) {
            *reason = QStringLiteral("%1: letter %2 lies outside the picture").arg(path).arg(i);
            ini.endArray();
            return false;
        }
        (*letters)[i] = letter;
    }
    ini.endArray();
    return true;
}

} // namespace

cFontMapRecord::cFontMapRecord()
{
    records().append(this);
}

cFontMapRecord::~cFontMapRecord()
{
    records().removeOne(this);
}

void cFontMapRecord::release()
{
    // The record may be gone after this call, so the caller must not use its pointer again.
    if (--refCount <= 0)
        delete this;
}

const QList<cFontMapRecord*>& cFontMapRecord::all()
{
    return records();
}

cFontMapRecord* cFontMapRecord::load(const QString& folder, const cFontInfo& key, QString* reason)
{
    QString why;
    std::array<QRect, kLetterCount> letters;
    QImage atlas;
    if (key.border < 0 || key.border > kMaxBorder) {
        why = QStringLiteral("%1: border out of range").arg(key.text);
    } else {
        const QString png = glyphatlas::cacheFile(folder, key.text, glyphatlas::kAtlasExtension);
        if (!atlas.load(png, glyphatlas::kAtlasFormat))
            why = QStringLiteral("%1 does not load").arg(png);
        else
            readLetters(glyphatlas::cacheFile(folder, key.text, glyphatlas::kRectsExtension), atlas.size(),
                        &letters, &why);
    }
    // `why` doubles as the success flag: each failing branch above fills it, and a good load
    // leaves it empty.
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return nullptr;
    }
    // The constructor puts the record on the list. Nothing looks for an equal key first, so
    // loading a key twice lists it twice.
    auto* record = new cFontMapRecord;
    record->letters = letters;
    record->atlas = atlas.convertToFormat(QImage::Format_ARGB32);
    record->key = key;
    return record;
}

void cFontMapRecord::scanFolder(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral("*.") + QLatin1StringView(glyphatlas::kAtlasExtension)},
        QDir::Files | QDir::Readable | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        // The key is read from the file name and the paths are then rebuilt from its text. A file
        // with extra characters around a key is thus skipped unless the exact pair exists too.
        const cFontInfo key(name.toLocal8Bit().constData());
        if (key.name.isEmpty() ||
            !QFileInfo::exists(glyphatlas::cacheFile(folder, key.text, glyphatlas::kAtlasExtension)) ||
            !QFileInfo::exists(glyphatlas::cacheFile(folder, key.text, glyphatlas::kRectsExtension)))
            continue;
        QString reason;
        // One bad pair costs a warning and the scan goes on.
        if (!load(folder, key, &reason))
            qWarning().noquote() << "font cache:" << reason;
    }
}
