#include "render/image/textplacement.h"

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
