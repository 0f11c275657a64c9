/*
 * Paints a percentage as two gradient-filled ring slices with text on top. The setters here store
 * a value, some after clamping it, and repaint at once. paintEvent derives the whole layout from
 * the widget's size, has bagelPath outline each slice, and draws the text last.
 */
#include "widgets/controls/orbprogresspie.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

// Width 0 is Qt's cosmetic pen: it still draws a one-pixel line but adds nothing to the margins in
// paintEvent.
OrbProgressPie::OrbProgressPie(QWidget* parent)
    : QWidget(parent), m_pen(palette().color(QPalette::Light), 0), m_suffix(tr("Used"))
{
    QFont f = font();
    f.setWeight(QFont::Bold);
    setFont(f);
}

void OrbProgressPie::setProgress(int percent)
{
    m_progress = std::clamp(percent, 0, 100);
    repaint();
}

void OrbProgressPie::setZeroAngle(int degrees)
{
    m_zeroAngle = std::clamp(degrees, 0, 360);
    repaint();
}

void OrbProgressPie::setHoleSize(int percent)
{
    m_holeSize = std::clamp(percent, 0, 100);
    repaint();
}

void OrbProgressPie::setPen(const QPen& pen)
{
    m_pen = pen;
    repaint();
}

void OrbProgressPie::setPenColor(const QColor& color)
{
    m_pen.setColor(color);
    repaint();
}

void OrbProgressPie::setPenWidth(int width)
{
    m_pen.setWidth(width);
    repaint();
}

void OrbProgressPie::setFreeColor(const QColor& color)
{
    m_freeColor = color;
    repaint();
}

void OrbProgressPie::setBusyColor(const QColor& color)
{
    m_busyColor = color;
    repaint();
}

void OrbProgressPie::setShowText(bool show)
{
    m_showText = show;
    repaint();
}

QSize OrbProgressPie::sizeHint() const
{
    return QSize(100, 100);
}

// Runs along the outer arc and returns along the inner one with the span negated, so the outline
// ends where it began. The centre is the starting point in case the inner box is empty and the
// slice is a plain wedge.
QPainterPath OrbProgressPie::bagelPath(const QRect& box, int startAngle, int spanAngle) const
{
    const int x1 = box.left(), y1 = box.top(), x2 = box.right(), y2 = box.bottom();
    const int h = m_holeSize;
    // In a 100-pixel box a hole of 50 insets each side by 25 and leaves 50 pixels; 0 leaves an
    // empty inner box, and 100 leaves the whole box, so no ring.
    const int lx = ((x2 - x1) - (x2 - x1 + 1) * h / 100 + 1) / 2;
    const int ly = ((y2 - y1) - (y2 - y1 + 1) * h / 100 + 1) / 2;
    const QRectF inner(QRect(QPoint(x1 + lx, y1 + ly), QPoint(x2 - lx, y2 - ly)));
    QPainterPath path(QPointF((x1 + x2) / 2, (y1 + y2) / 2));
    path.arcMoveTo(inner, startAngle);
    path.arcTo(QRectF(box), startAngle, spanAngle);
    path.arcTo(inner, startAngle + spanAngle, -spanAngle);
    return path;
}

void OrbProgressPie::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int W = width() - 1, H = height() - 1, pw = m_pen.width();
    const int m = pw + 2;
    const int aw = W - 2 * pw - 3;
    const int ah = H - 2 * pw - 3;
    if (aw <= 0 || ah <= 0)
        return;
    // A tenth of the height is kept for the lift. A 105 by 105 widget with pen width 0 has ah =
    // 101, so D = 90 and lift = 11, with the used box at y = 2 and the free box at y = 13.
    const int D = std::min(aw, 9 * ah / 10);
    const int lift = ah - 9 * ah / 10;
    const int x = m + aw / 2 - (D + 1) / 2;
    const int yb = ah / 2 + m - D / 2 - lift / 2;
    const int yf = yb + lift;
    const QRect busyBox(x, yb, D, D), freeBox(x, yf, D, D);
    // With 30 percent and a zero angle of 90, the used part spans 108 degrees from 36 to 144, and
    // the free part takes the other 252.
    const int span = m_progress * 360 / 100;
    const int start = m_zeroAngle - span / 2;

    auto fillPart = [&](const QPainterPath& path, const QRect& box, const QColor& c) {
        QLinearGradient grad(box.topLeft(), box.bottomRight());
        grad.setColorAt(0, c.lighter(300));
        grad.setColorAt(0.5, c.lighter(150));
        grad.setColorAt(1, c);
        p.setPen(m_pen);
        p.setBrush(grad);
        p.drawPath(path);
    };
    // The free part goes first so that the lifted used part overlaps it. At 0 or 100 the slice
    // without a span is skipped, as its outline would still be stroked.
    if (m_progress < 100)
        fillPart(bagelPath(freeBox, start + span, 360 - span), freeBox, m_freeColor);
    if (m_progress > 0)
        fillPart(bagelPath(busyBox, start, span), busyBox, m_busyColor);

    if (!m_showText)
        return;
    // A font change makes the widget update again, so setFont is called only when the size
    // differs.
    if (!m_textManualResize && font().pointSize() != std::max(1, int(ah * 0.25))) {
        QFont f = font();
        f.setPointSize(std::max(1, int(ah * 0.25)));
        setFont(f);
    }
    const QFont f = font();
    QRectF box(m, ah / 14, aw - m + 1, ah / 2 - m + 1);
    QPainterPath text;
    const QString percent = QString::number(m_progress) + QLatin1Char('%');
    const QRect pr = QFontMetrics(f).boundingRect(box.toRect(), Qt::AlignHCenter | Qt::AlignBottom, percent);
    text.addText(pr.left(), pr.bottom(), f, percent);
    QFont small = f;
    small.setPointSize(std::max(1, int(f.pointSize() / 1.7)));
    // The suffix box is the percentage's box moved down, so the word sits under the number.
    box.moveTop(0.65 * box.height());
    const QRect sr =
        QFontMetrics(small).boundingRect(box.toRect(), Qt::AlignHCenter | Qt::AlignBottom, m_suffix);
    text.addText(sr.left(), sr.bottom(), small, m_suffix);

    // Stroked before the fill: the 4-pixel line straddles the letter edges, and the fill then
    // covers its inner half.
    p.strokePath(text, QPen(palette().brush(QPalette::Dark), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QColor ink = palette().color(QPalette::ButtonText);
    QLinearGradient grad(freeBox.topLeft(), freeBox.bottomRight());
    grad.setColorAt(0, ink);
    grad.setColorAt(0.5, ink);
    grad.setColorAt(1, ink.darker(200));
    p.fillPath(text, grad);
}
