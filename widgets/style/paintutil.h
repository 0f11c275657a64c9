#pragma once

// Small helpers shared by the painting routines of the style.
#include <QColor>
#include <QLinearGradient>
#include <QPen>
#include <QRect>
#include <QStyleOption>

#include <initializer_list>

namespace orbpaint {

inline QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// A colour of the option's palette in its current colour group.
inline QColor role(const QStyleOption* opt, QPalette::ColorRole r)
{
    return opt->palette.color(r);
}

// A rectangle from inclusive corner coordinates.
inline QRect corners(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

inline QPen squarePen(const QBrush& brush, qreal width)
{
    return QPen(brush, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

inline QPen roundCapPen(const QBrush& brush, qreal width)
{
    return QPen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
}

inline QLinearGradient linear(QPointF from, QPointF to, std::initializer_list<QGradientStop> stops)
{
    QLinearGradient g(from, to);
    for (const QGradientStop& s : stops)
        g.setColorAt(s.first, s.second);
    return g;
}

} // namespace orbpaint
