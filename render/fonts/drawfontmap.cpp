/*
 * Gives a font map its letters from a process-wide list of records, which maps share and count.
 * Creating a map drops its old record, looks for a fitting one and attaches it; if none fits, the
 * default fonts are generated once and the search is repeated. Measuring and drawing then read the
 * attached record. Without one, the getters return empty values instead of failing, and the engine
 * draws plain text.
 */
#include "render/fonts/drawfontmap.h"

#include "platform/glyphmill/atlasformat.h"
#include "render/fonts/fontchoice.h"
#include "render/fonts/fontmapgenerator.h"
#include "render/fonts/fontmaprecord.h"

#include <QDebug>

#include <algorithm>

namespace {

// Returned by reference, so it has to outlive every call; its width and height are 0.
const QRect kNoLetter;

// The built-in set is generated at most once per process, however many font maps find the cache
// empty.
bool generationTried = false;

} // namespace

const QList<cFontInfo> cDrawFontMap::mDefaultFontSet = {
    cFontInfo(QStringLiteral("System"), 10, 75, 1, QColor(0xff, 0, 0), Qt::black),
    cFontInfo(QStringLiteral("System"), 10, 75, 1, QColor(0xff, 0xff, 0), Qt::black),
    cFontInfo(QStringLiteral("System"), 10, 75, 1, QColor(0xff, 0xff, 0xff), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 10, -1, 2, QColor(0x30, 0x30, 0x40), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 10, -1, 2, QColor(0x30, 0x40, 0x30), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 10, -1, 2, QColor(0xff, 0, 0), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 12, -1, 2, QColor(0x30, 0x30, 0x40), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 12, -1, 2, QColor(0x30, 0x40, 0x30), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 12, -1, 2, QColor(0xff, 0, 0), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 23, -1, 2, QColor(0x30, 0x30, 0x40), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 23, -1, 2, QColor(0x30, 0x40, 0x30), Qt::black),
    cFontInfo(QStringLiteral("Tahoma"), 23, -1, 2, QColor(0xff, 0, 0), Qt::black),
};

const QImage cDrawFontMap::mDefaultImg;

cDrawFontMap::cDrawFontMap() = default;

cDrawFontMap::cDrawFontMap(const cFontInfo& info)
{
    Create(info);
}

cDrawFontMap::~cDrawFontMap() = default;

// The wanted font is remembered before the search, so that `fontInfo` can still name it for plain
// text when this returns false.
bool cDrawFontMap::Create(const cFontInfo& info)
{
    Destroy();
    mRequested = info;
    if (cacheLookup(info))
        return true;
    if (!generationTried) {
        // Set before the run, so a generation that fails is not repeated by every later font map.
        generationTried = true;
        const QString folder = cFontInfo::makeCacheBasePath(QString());
        cFontMapGenerator generator(cFontMapGenerator::defaultProgram(), folder);
        generator.run(mDefaultFontSet);
        if (cacheLookup(info))
            return true;
    }
    qWarning("Can't create font map! Text is drawn with a plain font.");
    return false;
}

void cDrawFontMap::Destroy()
{
    if (!mRecord)
        return;
    cFontMapRecord* record = mRecord;
    mRecord = nullptr;
    record->release();
}

bool cDrawFontMap::cacheLookup(const cFontInfo& info)
{
    // Read from disk only while nothing is loaded. The second search in `Create` therefore sees
    // newly generated fonts by a scan only if the list was still empty.
    if (cFontMapRecord::all().isEmpty())
        cFontMapRecord::scanFolder(cFontInfo::makeCacheBasePath(QString()));
    const QList<cFontMapRecord*>& records = cFontMapRecord::all();
    QList<cFontInfo> loaded;
    loaded.reserve(records.size());
    for (const cFontMapRecord* r : records)
        loaded.append(r->key);
    // The result indexes `loaded`, which was filled in the order of `records`, so it picks the
    // matching record as well.
    const qsizetype chosen = chooseFontMap(loaded, info);
    if (chosen < 0)
        return false;
    attach(records.at(chosen));
    return true;
}

void cDrawFontMap::attach(cFontMapRecord* record)
{
    Destroy();
    if (!record)
        return;
    // Each attach adds one use, which `Destroy` gives back through `release`.
    ++record->refCount;
    mRecord = record;
}

const QRect& cDrawFontMap::LetterRect(uchar byte) const
{
    return mRecord ? mRecord->letters[byte] : kNoLetter;
}

const QImage& cDrawFontMap::image() const
{
    return mRecord ? mRecord->atlas : mDefaultImg;
}

int cDrawFontMap::border() const
{
    return mRecord ? mRecord->key.border : 0;
}

const cFontInfo& cDrawFontMap::fontInfo() const
{
    return mRecord ? mRecord->key : mRequested;
}

QRect cDrawFontMap::MeasureString(const QString& text) const
{
    if (!mRecord)
        return QRect(0, 0, 0, 0);
    // One border leads, one follows each letter and one closes: letters 8 and 6 wide with a border
    // of 2 measure 4 + 10 + 8 = 22. The height is that of the tallest letter, without any border.
    const int border = mRecord->key.border;
    int width = 2 * border;
    int height = 0;
    for (const char byte : glyphatlas::atlasBytes(text)) {
        const QRect& letter = mRecord->letters[uchar(byte)];
        width += letter.width() + border;
        height = std::max(height, letter.height());
    }
    return QRect(0, 0, width, height);
}
