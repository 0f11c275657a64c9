/*
 * Computes where a line of text starts and how large it is in atlas letters.
 */
#include "render/image/textplacement.h"

#include "render/fonts/drawfontmap.h"

#include <algorithm>

// Bottom wins over centre, and right over centre. With top 10, height 20 and text height 8, bottom
// gives 29 - 8 = 21 and centre 10 + 10 - 4 = 16.
QPoint textOrigin(const QRect& rect, int flags, const QSize& textSize)
{
    const int f = flags & 0xff;
    int top = rect.top();
    if (f & Qt::AlignBottom)
        top = rect.bottom() - textSize.height();
    else if (f & Qt::AlignVCenter)
        top = rect.top() + rect.height() / 2 - textSize.height() / 2;
    int left = rect.left();
    if (f & Qt::AlignRight)
        left = rect.right() - textSize.width();
    else if (f & Qt::AlignHCenter)
        left = rect.left() + rect.width() / 2 - textSize.width() / 2;
    return QPoint(left, top);
}

// Summed in 64 bits, so that a very long text cannot overflow before the width is capped.
QSize atlasLineSize(const QByteArray& bytes, const cDrawFontMap& fontMap)
{
    const int border = fontMap.border();
    qint64 width = 0;
    int height = 0;
    for (const char byte : bytes) {
        const QRect& letter = fontMap.LetterRect(uchar(byte));
        width += letter.width() + border;
        height = std::max(height, letter.height());
    }
    return QSize(int(std::min(width, kTextFarAway)), height);
}
