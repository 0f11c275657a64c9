#pragma once

#include "render/drawengine_export.h"
#include "render/fonts/fontinfo.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <array>

// One loaded atlas, shared by every font map that uses it. The cache holds one reference of its
// own, so a record lives until the process ends. Every record is on one process-wide list.
class DRAWENGINE_EXPORT cFontMapRecord
{
public:
    static constexpr int kLetterCount = 256;
    // Borders beyond this are not a font the engines can copy letters of.
    static constexpr int kMaxBorder = 64;

    cFontMapRecord();
    ~cFontMapRecord();
    cFontMapRecord(const cFontMapRecord&) = delete;
    cFontMapRecord& operator=(const cFontMapRecord&) = delete;

    // Lowers the count and deletes the record when it reaches 0.
    void release();

    // Loads the atlas pair of `key` from `folder` into a new record; null (and `reason` set)
    // when the picture does not load, the table has other than 256 entries or a letter lies
    // outside the picture.
    static cFontMapRecord* load(const QString& folder, const cFontInfo& key, QString* reason = nullptr);
    // Loads every usable atlas pair of `folder`.
    static void scanFolder(const QString& folder);
    static const QList<cFontMapRecord*>& all();

    int refCount = 1;
    std::array<QRect, kLetterCount> letters;
    QImage atlas;
    cFontInfo key;
};
