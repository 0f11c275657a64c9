/*
 * Paints each letter as a solid block at the top left of its own 32-pixel cell, so the third
 * letter starts at x 64, then attaches the finished record to the map.
 */
#include "tests/render/handatlas.h"

#include <QPainter>

HandAtlas::HandAtlas(const QList<Letter>& letters, int border)
{
    mRecord = new cFontMapRecord;
    mRecord->key = cFontInfo(QStringLiteral("Hand"), 10, -1, border);
    const int cell = 32;
    mRecord->atlas = QImage(cell * letters.size(), cell, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; the space around the blocks must be transparent.
    mRecord->atlas.fill(0);
    QPainter painter(&mRecord->atlas);
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const Letter& l = letters.at(i);
        const QRect box(int(i) * cell, 0, l.width, l.height);
        mRecord->letters[l.byte] = box;
        painter.fillRect(box, QColor::fromRgba(l.colour));
    }
    attach(mRecord);
}

HandAtlas::~HandAtlas()
{
    Destroy();
    mRecord->release();
}
