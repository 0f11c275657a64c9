/*
 * Paints the shared parts the pictures are put together from: the bar gradient, key faces and
 * glyphs. A Key state picks the face in paintKey and the matching glyph colour in glyphColor, so
 * callers pass the same state to both. The shape helpers only build paths in the caller's
 * coordinates, and paintGlyph renders them. Later painting covers earlier, so the order is bar,
 * key, glyph.
 */
#include "widgets/resources/picturemill/look.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>

namespace look {

void paintBar(QPainter& p, const QRectF& r, qreal top, qreal height)
{
    // The gradient follows top and height, not r, so r may cover just a part of the bar and still
    // get the right shades.
    QLinearGradient g(0, top, 0, top + height);
    g.setColorAt(0, QColor(92, 94, 102));
    g.setColorAt(0.06, QColor(70, 72, 80));
    g.setColorAt(0.48, QColor(42, 43, 48));
    g.setColorAt(0.52, QColor(30, 31, 35));
    g.setColorAt(0.94, QColor(14, 14, 17));
    g.setColorAt(1, QColor(4, 4, 5));
    p.fillRect(r, g);
}

void paintKey(QPainter& p, const QRectF& r, Key state, qreal radius)
{
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    QColor outline;
    switch (state) {
    case Key::Up:
        face.setColorAt(0, QColor(78, 80, 88));
        face.setColorAt(1, QColor(24, 24, 28));
        outline = QColor(126, 128, 136);
        break;
    case Key::Down:
        face.setColorAt(0, QColor(14, 14, 17));
        face.setColorAt(1, QColor(48, 50, 56));
        outline = QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 170);
        break;
    case Key::Checked:
        face.setColorAt(0, QColor(52, 78, 116));
        face.setColorAt(1, QColor(16, 26, 44));
        outline = kAccent;
        break;
    case Key::Disabled:
        face.setColorAt(0, QColor(38, 38, 42));
        face.setColorAt(1, QColor(26, 26, 29));
        outline = QColor(62, 62, 68);
        break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the centre of the 1 px outline on pixel centres, which keeps
    // straight edges sharp and inside r.
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(outline, 1));
    p.setBrush(face);
    p.drawRoundedRect(body, radius, radius);
    // Up and Checked faces get a white sheet over the upper 45% of the body, fading from alpha 70
    // to 8.
    if (state == Key::Up || state == Key::Checked) {
        QRectF gloss = body.adjusted(1.5, 1.5, -1.5, 0);
        gloss.setHeight(body.height() * 0.45);
        QLinearGradient g(gloss.topLeft(), gloss.bottomLeft());
        g.setColorAt(0, QColor(255, 255, 255, 70));
        g.setColorAt(1, QColor(255, 255, 255, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(gloss, radius - 1, radius - 1);
    }
    // A 2 px light strip just above the lower edge, strongest in the middle and fading out at both
    // ends.
    if (state == Key::Checked) {
        QLinearGradient glow(body.left(), 0, body.right(), 0);
        glow.setColorAt(0, QColor(169, 206, 255, 0));
        glow.setColorAt(0.5, QColor(169, 206, 255, 200));
        glow.setColorAt(1, QColor(169, 206, 255, 0));
        p.fillRect(QRectF(body.left() + 3, body.bottom() - 3, body.width() - 6, 2), glow);
    }
    p.restore();
}

QColor glyphColor(Key state)
{
    switch (state) {
    case Key::Up:
        return kInk;
    case Key::Down:
        return kAccent;
    case Key::Checked:
        return QColor(255, 255, 255);
    case Key::Disabled:
        return kDimInk;
    }
    return kInk;
}

QPainterPath triangleRight(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

QPainterPath triangleLeft(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.right(), r.top());
    path.lineTo(r.left(), r.center().y());
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

QPainterPath triangleDown(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.center().x(), r.bottom());
    path.closeSubpath();
    return path;
}

QPainterPath textPath(const QString& text, const QRectF& box, int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    QPainterPath path;
    path.addText(0, 0, font, text);
    // addText puts the baseline at the origin, so the box is matched to the drawn outline's
    // centre, not to font metrics.
    const QRectF b = path.boundingRect();
    path.translate(box.center() - b.center());
    return path;
}

void paintGlyph(QPainter& p, const QPainterPath& glyph, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Stroked before the fill: the fill covers the inner half of the 1.6 px pen, leaving about 0.8
    // px as the rim.
    p.strokePath(glyph, QPen(QColor(0, 0, 0, 150), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF b = glyph.boundingRect();
    QLinearGradient sheen(b.topLeft(), b.bottomLeft());
    sheen.setColorAt(0, color.lighter(115));
    sheen.setColorAt(1, color.darker(125));
    p.fillPath(glyph, sheen);
    p.restore();
}

} // namespace look
