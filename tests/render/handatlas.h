#pragma once

#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontmaprecord.h"

#include <QList>

// A font map on an atlas made in code: letters are solid blocks of known sizes, so text lands on
// pixels a test can name. The record leaves the process-wide list when the map goes.
class HandAtlas : public cDrawFontMap
{
public:
    struct Letter
    {
        uchar byte;
        int width;
        int height;
        QRgb colour;
    };
    HandAtlas(const QList<Letter>& letters, int border);
    ~HandAtlas() override;

    cFontMapRecord* record() const { return mRecord; }

private:
    cFontMapRecord* mRecord = nullptr;
};
