#pragma once

#include "render/drawengine_export.h"
#include "render/fonts/fontinfo.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class cFontMapRecord;

// A handle on a loaded glyph atlas: the letter rectangles and the picture the engines copy text
// from. Copies share the atlas; only Create and Destroy change its count.
class DRAWENGINE_EXPORT cDrawFontMap
{
public:
    cDrawFontMap();
    explicit cDrawFontMap(const cFontInfo& info);
    virtual ~cDrawFontMap();
    cDrawFontMap(const cDrawFontMap&) = default;
    cDrawFontMap& operator=(const cDrawFontMap&) = default;

    // Takes the cached atlas that serves `info` best. When the cache has none at all, the
    // built-in set is generated once per process and looked up again. False when there is still
    // no atlas: the handle then stays empty and the engines draw such text with a plain font.
    bool Create(const cFontInfo& info);
    void Destroy();

    const QRect& LetterRect(uchar byte) const;
    const QImage& image() const;
    int border() const;
    // Left 0, top 0; width the letters plus a border each plus two more, height the tallest.
    QRect MeasureString(const QString& text) const;

    bool isLoaded() const { return mRecord != nullptr; }
    // The atlas's own key, or the one asked for when there is no atlas.
    const cFontInfo& fontInfo() const;

    static const QList<cFontInfo>& defaultFontSet() { return mDefaultFontSet; }

protected:
    bool cacheLookup(const cFontInfo& info);
    // Takes one reference on `record` in place of the current one.
    void attach(cFontMapRecord* record);

private:
    cFontMapRecord* mRecord = nullptr;
    cFontInfo mRequested;

    static const QList<cFontInfo> mDefaultFontSet;
    static const QImage mDefaultImg;
};
