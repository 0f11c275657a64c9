// Every picture of the library: its resource path, size and how it is painted.
#include "widgets/resources/picturemill/pictures.h"

#include "widgets/resources/picturemill/look.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

using namespace look;

namespace {

QImage blank(int w, int h, bool opaque)
{
    // An opaque picture starts out in kWindow black, so whatever a painter leaves uncovered, such
    // as a clipped corner, stays black. Otherwise the ground is fully transparent.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(opaque ? kWindow : QColor(0, 0, 0, 0));
    return img;
}

// ---- transport glyphs, laid out in a box centred on the key ----

QPainterPath bar(qreal x, const QRectF& box, qreal width = 3)
{
    // Takes its top and height from the box but not its x, so a caller can set the bar at any
    // place along a glyph.
    QPainterPath p;
    p.addRect(QRectF(x, box.top(), width, box.height()));
    return p;
}

// The shapes transportGlyph can draw. Transport keys and jump keys share them, so a change to one
// shape shows on both panels.
enum class Glyph
{
    PrevEvent,
    SkipBack,
    PrevFrame,
    PlayBack,
    Pause,
    Play,
    NextFrame,
    SkipFwd,
    NextEvent,
    Clock,
    Film,
    Camera
};

QPainterPath transportGlyph(Glyph g, const QRectF& key)
{
    // The arrow and pause glyphs scale with the key's height alone. A 40 px transport picture has
    // a key 34 high, giving h = round(14.28) = 14 and t = round(10.08) = 10; the 20 px area above
    // a jump key's label gives h = 8 and t = 6.
    const qreal h = std::round(key.height() * 0.42);
    const QPointF c = key.center();
    // Left and top are rounded to whole pixels so that upright edges don't blur. On a 54 px wide
    // key centred at x = 27, a 23 px glyph would start at 15.5 and is moved to 16.
    auto box = [&](qreal w) { return QRectF(std::round(c.x() - w / 2), std::round(c.y() - h / 2), w, h); };
    const qreal t = std::round(h * 0.72); // width of one triangle
    QPainterPath path;
    switch (g) {
    case Glyph::PrevEvent: {
        // 3 px for the bar plus two triangles that touch; NextEvent is the mirror image, with its
        // bar flush to the right edge.
        const QRectF b = box(3 + 2 * t);
        path.addPath(bar(b.left(), b));
        path.addPath(triangleLeft(QRectF(b.left() + 3, b.top(), t, h)));
        path.addPath(triangleLeft(QRectF(b.left() + 3 + t, b.top(), t, h)));
        break;
    }
    case Glyph::SkipBack: {
        const QRectF b = box(2 * t);
        path.addPath(triangleLeft(QRectF(b.left(), b.top(), t, h)));
        path.addPath(triangleLeft(QRectF(b.left() + t, b.top(), t, h)));
        break;
    }
    case Glyph::PrevFrame: {
        // The extra 5 is a 2 px gap and a 3 px bar beside the triangle. NextFrame mirrors it,
        // which is why its triangle starts at 5.
        const QRectF b = box(t + 5);
        path.addPath(triangleLeft(QRectF(b.left(), b.top(), t, h)));
        path.addPath(bar(b.left() + t + 2, b));
        break;
    }
    case Glyph::PlayBack: {
        // A lone triangle is drawn wider than the paired ones: with h = 14 it gets 15 px, not 10.
        const QRectF b = box(std::round(h * 1.05));
        path.addPath(triangleLeft(b));
        break;
    }
    case Glyph::Pause: {
        const QRectF b = box(std::round(h * 0.8));
        // With h = 14 the box is 11 wide and each bar round(3.96) = 4, which leaves a gap of 3
        // between them.
        const qreal w = std::round(b.width() * 0.36);
        path.addRect(QRectF(b.left(), b.top(), w, h));
        path.addRect(QRectF(b.right() - w, b.top(), w, h));
        break;
    }
    case Glyph::Play: {
        const QRectF b = box(std::round(h * 1.05));
        path.addPath(triangleRight(b));
        break;
    }
    case Glyph::NextFrame: {
        const QRectF b = box(t + 5);
        path.addPath(bar(b.left(), b));
        path.addPath(triangleRight(QRectF(b.left() + 5, b.top(), t, h)));
        break;
    }
    case Glyph::SkipFwd: {
        const QRectF b = box(2 * t);
        path.addPath(triangleRight(QRectF(b.left(), b.top(), t, h)));
        path.addPath(triangleRight(QRectF(b.left() + t, b.top(), t, h)));
        break;
    }
    case Glyph::NextEvent: {
        const QRectF b = box(3 + 2 * t);
        path.addPath(triangleRight(QRectF(b.left(), b.top(), t, h)));
        path.addPath(triangleRight(QRectF(b.left() + t, b.top(), t, h)));
        path.addPath(bar(b.right() - 3, b));
        break;
    }
    case Glyph::Clock: {
        const qreal d = std::round(h * 1.15);
        const QRectF b(c.x() - d / 2, c.y() - d / 2, d, d);
        // Two ellipses in one path: under the default odd-even rule the inner one cuts a hole,
        // leaving a ring 2.2 px thick. Adding them to a winding path would give a full disc.
        QPainterPath ring;
        ring.addEllipse(b);
        ring.addEllipse(b.adjusted(2.2, 2.2, -2.2, -2.2));
        path.addPath(ring);
        path.addRect(QRectF(c.x() - 1, b.top() + 4, 2, d / 2 - 3));
        path.addRect(QRectF(c.x() - 1, c.y() - 1, d / 2 - 4, 2));
        break;
    }
    case Glyph::Film: {
        // Film and Camera have fixed sizes and ignore h, so a key smaller than about 28 x 20 would
        // not hold them.
        const QRectF b(c.x() - 14, c.y() - 9, 28, 18);
        QPainterPath frame;
        frame.addRoundedRect(b, 2, 2);
        // Six perforations along the top and six along the bottom. The last starts at 2.5 + 5 *
        // 4.2 = 23.5 and ends at 25.5, so the 28 px frame keeps the same 2.5 px margin on both
        // sides.
        for (int i = 0; i < 6; ++i) {
            frame.addRect(QRectF(b.left() + 2.5 + i * 4.2, b.top() + 1.5, 2, 2));
            frame.addRect(QRectF(b.left() + 2.5 + i * 4.2, b.bottom() - 3.5, 2, 2));
        }
        // The text box runs from 4 to 14 of the frame's 18 px, between the two rows of holes.
        // Under the odd-even rule the letters are cut out of the frame, so the key's face shows
        // through them.
        frame.addPath(textPath(QStringLiteral("AVI"), b.adjusted(0, 4, 0, -4), 9));
        frame.setFillRule(Qt::OddEvenFill);
        path.addPath(frame);
        break;
    }
    case Glyph::Camera: {
        const QPointF lens(c.x(), c.y() + 1);
        QPainterPath body;
        body.addRoundedRect(QRectF(c.x() - 13, c.y() - 7, 26, 16), 3, 3);
        QPainterPath bump;
        bump.addRect(QRectF(c.x() - 5, c.y() - 10, 10, 4));
        QPainterPath ring;
        ring.addEllipse(lens, 6, 6);
        QPainterPath glass;
        glass.addEllipse(lens, 3.5, 3.5);
        // Built with set operations because bump and body overlap by 1 px, which odd-even filling
        // would turn into a gap. The ring must be subtracted before the glass is united, or the
        // glass would be cut away with it.
        path = body.united(bump).subtracted(ring).united(glass);
        break;
    }
    }
    return path;
}

QImage transportKey(int w, int h, Glyph g, Key state)
{
    QImage img = blank(w, h, false);
    QPainter p(&img);
    // Margins of 2 px at the sides and 3 px above and below stay transparent around the face.
    const QRectF key(2, 3, w - 4, h - 6);
    paintKey(p, key, state);
    QPainterPath glyph = transportGlyph(g, key);
    // A pressed key's glyph moves one pixel right and down, so it appears to sink with the face.
    if (state == Key::Down)
        glyph.translate(1, 1);
    paintGlyph(p, glyph, glyphColor(state));
    return img;
}

// ---- jump panel keys: opaque, a glyph over a short label ----

QImage jumpKey(Glyph g, const QString& label, Key state)
{
    // Opaque, with the bar painted behind the key, because these pictures are stored as BMP: main
    // converts them to RGB888, which has no alpha channel to keep a transparent margin.
    QImage img = blank(41, 36, true);
    QPainter p(&img);
    paintBar(p, img.rect(), 0, 36);
    const QRectF key(2, 2, 37, 32);
    paintKey(p, key, state);
    QPainterPath glyph;
    // Without a label the glyph uses the whole 32 px key and comes out 13 high; with one it
    // shrinks to 8 to make room.
    if (label.isEmpty()) {
        glyph = transportGlyph(g, key);
    } else {
        // The glyph's area spans y = 1 to 21 and the label's 19 to 31. The areas overlap, but the
        // 8 px glyph itself ends at 15, clear of the text.
        glyph = transportGlyph(g, QRectF(key.left(), key.top() - 1, key.width(), 20));
        // Label and glyph become one path, so they move together when pressed and share a single
        // sheen from the arrow's top to the text's bottom.
        glyph.addPath(textPath(label, QRectF(key.left(), key.top() + 17, key.width(), 12), 10));
    }
    if (state == Key::Down)
        glyph.translate(1, 1);
    paintGlyph(p, glyph, glyphColor(state));
    return img;
}

// ---- title bar ----

QImage titleBackground()
{
    // The bar varies only from top to bottom, so one column holds all of it. The height and
    // gradient are those of titleEnd and windowButton, and the pieces join without a step.
    QImage img = blank(1, 31, true);
    QPainter p(&img);
    paintBar(p, img.rect(), 0, 31);
    return img;
}

QImage titleEnd(int w, bool head)
{
    QImage img = blank(w, 31, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Radius of the one rounded corner: top left for the head, top right for the tail. The other
    // corners stay square, to meet the neighbouring pieces.
    const qreal r = 9;
    if (head) {
        shape.moveTo(0, 31);
        shape.lineTo(0, r);
        shape.quadTo(0, 0, r, 0);
        shape.lineTo(w, 0);
        shape.lineTo(w, 31);
    } else {
        shape.moveTo(0, 0);
        shape.lineTo(w - r, 0);
        shape.quadTo(w, 0, w, r);
        shape.lineTo(w, 31);
        shape.lineTo(0, 31);
    }
    shape.closeSubpath();
    // The clip confines the bar to the shape, so the cut corner keeps the black that blank filled
    // in.
    p.setClipPath(shape);
    paintBar(p, img.rect(), 0, 31);
    p.setClipping(false);
    if (head) {
        // The suite's orb: a small glossy light-blue ball.
        const QPointF c(12.5, 15.5);
        // Centre and focus lie up and to the left of the ball's own centre, which places the
        // highlight there. The far edge is up to 6 + 2.5 = 8.5 px from the gradient's centre,
        // beyond its radius of 7, and so takes the last, darkest colour.
        QRadialGradient ball(c + QPointF(-1.5, -2), 7, c + QPointF(-1.5, -2.5));
        ball.setColorAt(0, QColor(240, 248, 255));
        ball.setColorAt(0.35, kAccent);
        ball.setColorAt(1, kAccentDeep.darker(160));
        p.setPen(QPen(QColor(0, 0, 0, 160), 1));
        p.setBrush(ball);
        p.drawEllipse(c, 6, 6);
    }
    return img;
}

QImage windowButton(int w, const QString& kind)
{
    QImage img = blank(w, 31, true);
    QPainter p(&img);
    paintBar(p, img.rect(), 0, 31);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by 2.0 keeps the half pixel of an odd width: 33 gives 16.5, the true middle, where
    // integer division would give 16.
    const QPointF c(w / 2.0, 15.5);
    QPainterPath glyph;
    if (kind == QLatin1String("minimize")) {
        glyph.addRect(QRectF(c.x() - 6, c.y() + 3, 12, 2.5));
    } else if (kind == QLatin1String("maximize")) {
        QPainterPath box;
        box.addRect(QRectF(c.x() - 6, c.y() - 5, 12, 10));
        // The hole sits low in the 12 x 10 outer box: the frame is 3 px thick on top, like a
        // window's title bar, and 1.5 px on the other sides.
        box.addRect(QRectF(c.x() - 4.5, c.y() - 2, 9, 5.5));
        box.setFillRule(Qt::OddEvenFill);
        glyph = box;
    } else {
        // Any kind other than "minimize" and "maximize" ends up here and gets the red close key.
        const QRectF key(3, 5, w - 6, 21);
        QLinearGradient red(key.topLeft(), key.bottomLeft());
        red.setColorAt(0, QColor(214, 84, 70));
        red.setColorAt(0.5, QColor(170, 40, 30));
        red.setColorAt(1, QColor(110, 18, 12));
        p.setPen(QPen(QColor(240, 140, 130), 1));
        p.setBrush(red);
        p.drawRoundedRect(key.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        QPainterPath cross;
        cross.moveTo(c + QPointF(-5, -5));
        cross.lineTo(c + QPointF(5, 5));
        cross.moveTo(c + QPointF(5, -5));
        cross.lineTo(c + QPointF(-5, 5));
        QPainterPathStroker s;
        s.setWidth(2.6);
        s.setCapStyle(Qt::RoundCap);
        // A cross made of lines has no area to fill, so the stroker turns it into an outline 2.6
        // px wide with round ends.
        glyph = s.createStroke(cross);
        p.fillPath(glyph, QColor(255, 255, 255));
        // Leaves early so that the cross stays plain white; paintGlyph below would add the dark
        // rim and sheen.
        return img;
    }
    paintGlyph(p, glyph, kInk);
    return img;
}

QImage smallTitleGlyph(bool close)
{
    QImage img = blank(18, 18, false);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath glyph;
    if (close) {
        QPainterPath cross;
        cross.moveTo(4, 4);
        cross.lineTo(14, 14);
        cross.moveTo(14, 4);
        cross.lineTo(4, 14);
        QPainterPathStroker s;
        s.setWidth(3);
        s.setCapStyle(Qt::RoundCap);
        glyph = s.createStroke(cross);
    } else {
        QPainterPath back;
        back.addRect(QRectF(6, 2.5, 9.5, 8.5));
        back.addRect(QRectF(7.5, 5, 6.5, 4.5));
        QPainterPath front;
        front.addRect(QRectF(2.5, 7, 9.5, 8.5));
        QPainterPath hole;
        hole.addRect(QRectF(4, 9.5, 6.5, 4.5));
        // The whole front rectangle, not just its frame, is taken out of the back window first.
        // Otherwise the back window's lines would show through the front one's hole.
        glyph = back.subtracted(front).united(front.subtracted(hole));
    }
    paintGlyph(p, glyph, QColor(255, 255, 255));
    return img;
}

QImage unknownPicture()
{
    QImage img = blank(48, 48, false);
    QPainter p(&img);
    paintKey(p, QRectF(2, 2, 44, 44), Key::Up, 8);
    paintGlyph(p, textPath(QStringLiteral("?"), QRectF(2, 2, 44, 44), 30), kInk);
    return img;
}

// ---- sound channel button ----

QPainterPath speaker(const QRectF& r)
{
    QPainterPath s;
    // The outline goes clockwise from the upper left: a narrow box over the first 30% of the
    // width, then a cone that reaches full height at 62%. The remaining 38% stays free for the
    // waves or the cross.
    s.moveTo(r.left(), r.top() + r.height() * 0.32);
    s.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.32);
    s.lineTo(r.left() + r.width() * 0.62, r.top());
    s.lineTo(r.left() + r.width() * 0.62, r.bottom());
    s.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.68);
    s.lineTo(r.left(), r.top() + r.height() * 0.68);
    s.closeSubpath();
    return s;
}

QImage soundPicture(int channel)
{
    QImage img = blank(93, 25, false);
    QPainter p(&img);
    // Channel 0 stands for sound off: it gets the disabled face, a cross in place of the waves and
    // the label OFF. Other numbers appear in the label, so 2 gives "CH 2".
    const bool off = channel == 0;
    paintKey(p, QRectF(1, 1, 91, 23), off ? Key::Disabled : Key::Up, 7);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF spk(9, 6, 16, 13);
    QPainterPath glyph = speaker(spk);
    QPainterPathStroker stroke;
    stroke.setWidth(1.6);
    stroke.setCapStyle(Qt::RoundCap);
    QPainterPath marks;
    if (off) {
        marks.moveTo(spk.right() - 3, spk.top() + 3);
        marks.lineTo(spk.right() + 4, spk.bottom() - 3);
        marks.moveTo(spk.right() + 4, spk.top() + 3);
        marks.lineTo(spk.right() - 3, spk.bottom() - 3);
    } else {
        for (int i = 0; i < 2; ++i) {
            const qreal r = 4 + i * 3.5;
            // Both arcs are centred on the middle of the cone's wide edge, with radii 4 and 7.5.
            // Qt counts angles anticlockwise from three o'clock, so 90 degrees from -45 makes them
            // bulge to the right.
            const QRectF arc(spk.left() + spk.width() * 0.62 - r, spk.center().y() - r, 2 * r, 2 * r);
            // Moving to the arc's start first keeps arcTo from drawing a line over from the
            // previous arc.
            marks.arcMoveTo(arc, -45);
            marks.arcTo(arc, -45, 90);
        }
    }
    // The marks are open lines, and paintGlyph fills its path, so they are widened into outlines
    // first.
    glyph.addPath(stroke.createStroke(marks));
    // Winding fill together with simplified() merges overlapping parts into one outline. With
    // odd-even filling the overlaps would turn into holes, and the rim would be drawn along inner
    // edges.
    glyph.setFillRule(Qt::WindingFill);
    paintGlyph(p, glyph.simplified(), off ? kDimInk.lighter(140) : kInk);
    const QString label = off ? QStringLiteral("OFF") : QStringLiteral("CH %1").arg(channel);
    paintGlyph(p, textPath(label, QRectF(34, 3, 52, 19), 12), off ? kDimInk.lighter(140) : kAccent);
    return img;
}

// ---- message box icons ----

QImage messageIcon(const QString& kind)
{
    QImage img = blank(64, 64, false);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(4, 4, 56, 56);
    QColor top, bottom;
    QPainterPath badge;
    QPainterPath sign;
    if (kind == QLatin1String("warning")) {
        top = QColor(255, 214, 90);
        bottom = QColor(206, 130, 10);
        QPainterPath tri;
        tri.moveTo(32, 5);
        tri.lineTo(60, 57);
        tri.lineTo(4, 57);
        tri.closeSubpath();
        QPainterPathStroker round;
        round.setWidth(6);
        round.setJoinStyle(Qt::RoundJoin);
        // Uniting the triangle with its 6 px stroke rounds the corners and grows it by 3 px on
        // each side: the base from 4..60 becomes 1..63, still inside the 64 px picture.
        badge = tri.united(round.createStroke(tri));
        sign.addRoundedRect(QRectF(29, 21, 6, 21), 3, 3);
        sign.addEllipse(QPointF(32, 49), 3.5, 3.5);
    } else {
        // The other kinds share a round badge. A kind that is neither "critical" nor "information"
        // falls through to the question mark, which is how "question" gets its icon.
        badge.addEllipse(r);
        if (kind == QLatin1String("critical")) {
            top = QColor(240, 96, 80);
            bottom = QColor(140, 20, 14);
            QPainterPath cross;
            cross.moveTo(21, 21);
            cross.lineTo(43, 43);
            cross.moveTo(43, 21);
            cross.lineTo(21, 43);
            QPainterPathStroker s;
            s.setWidth(7);
            s.setCapStyle(Qt::RoundCap);
            sign = s.createStroke(cross);
        } else if (kind == QLatin1String("information")) {
            top = QColor(110, 168, 255);
            bottom = QColor(20, 66, 160);
            sign.addEllipse(QPointF(32, 18.5), 4.5, 4.5);
            sign.addRoundedRect(QRectF(28, 27, 8, 22), 3, 3);
        } else {
            top = kAccent;
            bottom = QColor(30, 90, 170);
            // The box starts at y = 5 where the badge starts at 4, so the question mark sits one
            // pixel below the badge's centre.
            sign = textPath(QStringLiteral("?"), QRectF(4, 5, 56, 56), 40);
        }
    }
    QLinearGradient fill(0, 4, 0, 60);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    // The rim is derived from the lower colour, so a new kind needs only top, bottom and sign.
    p.setPen(QPen(bottom.darker(150), 1.5));
    p.setBrush(fill);
    p.drawPath(badge);
    // A gloss over the upper half of the badge.
    QPainterPath upper;
    upper.addEllipse(QRectF(12, 6, 40, 24));
    QLinearGradient gloss(0, 6, 0, 30);
    gloss.setColorAt(0, QColor(255, 255, 255, 120));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    // Cut to the badge, because the 40 px wide ellipse would spill past the slanted sides of the
    // warning triangle.
    p.fillPath(upper.intersected(badge), gloss);
    // Painted after the gloss so that the sign isn't veiled by it; dark on the yellow warning,
    // white on the other badges.
    p.fillPath(sign, kind == QLatin1String("warning") ? QColor(40, 28, 0) : QColor(255, 255, 255));
    return img;
}

// ---- playback panel ends and middle ----

QImage panelEnd(bool left)
{
    QImage img = blank(27, 40, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The rounded square is 40 wide but the picture only 27, so the inner corners fall outside.
    // For the right end it starts at -13: its left corners are cut off and the right ones land on
    // the picture's edge at 27.
    shape.addRoundedRect(left ? QRectF(0, 0, 40, 40) : QRectF(-13, 0, 40, 40), 11, 11);
    p.setClipPath(shape);
    paintBar(p, img.rect(), 0, 40);
    p.setClipping(false);
    // 9.5 is 27 - 17.5, so the dots of the two ends mirror each other. Vertically they sit at 13,
    // 20 and 27, around the middle of the 40 px bar.
    const qreal x = left ? 17.5 : 9.5;
    p.setPen(QPen(QColor(0, 0, 0, 170), 1));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(120, 124, 134));
        p.drawEllipse(QPointF(x, 13 + i * 7), 1.6, 1.6);
    }
    return img;
}

QImage panelMiddle()
{
    QImage img = blank(1, 80, true);
    QPainter p(&img);
    // Two complete 40 px bars, one above the other. The second passes 40 as its top so that its
    // gradient starts anew there; with 0 it would be filled with the first bar's last colour.
    paintBar(p, QRectF(0, 0, 1, 40), 0, 40);
    paintBar(p, QRectF(0, 40, 1, 40), 40, 40);
    return img;
}

// ---- timeline tiles ----

QImage solidTile(const QColor& top, const QColor& bottom)
{
    QImage img = blank(16, 16, true);
    QPainter p(&img);
    // The shade changes only downwards, so copies laid side by side show no seam.
    QLinearGradient g(0, 0, 0, 16);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    return img;
}

QImage hatchTile()
{
    QImage img = blank(16, 16, true);
    // Draws one-pixel diagonals 8 px apart. As 16 is a multiple of 8, the lines run on across the
    // edges of adjoining tiles; another size needs a multiple of 8 too.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.setPixelColor(x, y, (x + y) % 8 == 0 ? QColor(48, 48, 56) : QColor(26, 26, 30));
    return img;
}

QImage timecode()
{
    // Six 2 x 2 tiles: weekend day, (unused), weekend night on top; weekday day, (unused),
    // weekday night below.
    const QColor tiles[6] = {QColor(222, 160, 96),  QColor(160, 120, 84), QColor(112, 62, 40),
                             QColor(120, 170, 230), QColor(84, 114, 164), QColor(36, 56, 106)};
    QImage img = blank(6, 4, true);
    // i % 3 is the tile's column and i / 3 its row, each scaled by the 2 px tile size: tile 4
    // lands in column 1, row 1, at x = 2..3 and y = 2..3.
    for (int i = 0; i < 6; ++i)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                img.setPixelColor((i % 3) * 2 + x, (i / 3) * 2 + y, tiles[i]);
    return img;
}

QImage stripeBrush(const QColor& second)
{
    QImage img = blank(6, 6, true);
    // Diagonal stripes, 3 px black and 3 px in the second colour. The period equals the 6 px side,
    // so the pattern continues from one tile to the next.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            img.setPixelColor(x, y, (x + y) % 6 < 3 ? QColor(0, 0, 0) : second);
    return img;
}

QImage scaleMarker()
{
    QImage img = blank(48, 15, true);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 15);
    g.setColorAt(0, QColor(150, 190, 255));
    g.setColorAt(0.5, kAccentDeep);
    g.setColorAt(1, kAccentDeep.darker(170));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    // The pointer spans x = 18 to 30, centred on 24, the middle of the 48 px marker.
    paintGlyph(p, triangleDown(QRectF(18, 1, 12, 8)), QColor(255, 255, 255));
    p.setPen(QColor(20, 40, 90));
    // At x = 0.5 and 47.5 the 1 px lines exactly cover the first and last columns; whole numbers
    // would smear them over two under antialiasing.
    p.drawLine(QPointF(0.5, 0), QPointF(0.5, 15));
    p.drawLine(QPointF(47.5, 0), QPointF(47.5, 15));
    return img;
}

// ---- the table ----

struct TransportPicture
{
    // File name up to the underscore before the state letter, matched without regard to case.
    const char* stem;
    // Picture width in pixels; the height is 40 for all of them, set where transportKey is called.
    int width;
    Glyph glyph;
};

const TransportPicture kTransport[] = {
    {"Rewind_BW_1", 54, Glyph::PrevEvent}, {"Rewind_BW_2", 54, Glyph::SkipBack},
    {"Rewind_BW_3", 54, Glyph::PrevFrame}, {"Play_BW", 60, Glyph::PlayBack},
    {"Pause", 41, Glyph::Pause},           {"Play_FW", 60, Glyph::Play},
    {"Rewind_FW_3", 54, Glyph::NextFrame}, {"Rewind_FW_2", 54, Glyph::SkipFwd},
    {"Rewind_FW_1", 54, Glyph::NextEvent}, {"Goto", 52, Glyph::Clock},
    {"Save_AVI", 52, Glyph::Film},         {"Save_JPG", 52, Glyph::Camera},
};

// Looks a stem up in kTransport and reports the width through the pointer, which must not be null.
// An unknown stem yields width 0 and Play. A new stem in the playback list below therefore needs a
// row in the table.
Glyph transportGlyphOf(const QString& stem, int* width)
{
    for (const TransportPicture& t : kTransport)
        if (stem.compare(QLatin1String(t.stem), Qt::CaseInsensitive) == 0) {
            *width = t.width;
            return t.glyph;
        }
    *width = 0;
    return Glyph::Play;
}

} // namespace

// Collects paths together with the functions that paint them. Nothing is painted here: main calls
// make() for one entry at a time, and skips it for a path that wasn't requested.
QList<Picture> allPictures()
{
    QList<Picture> list;
    auto add = [&list](const QString& path, std::function<QImage()> make) {
        list.append({path, std::move(make)});
    };

    add(QStringLiteral("Resources/close.png"), [] { return smallTitleGlyph(true); });
    add(QStringLiteral("Resources/normal.png"), [] { return smallTitleGlyph(false); });
    add(QStringLiteral("Resources/unknown.png"), [] { return unknownPicture(); });

    add(QStringLiteral("Resources/title-head.png"), [] { return titleEnd(22, true); });
    add(QStringLiteral("Resources/title-tail.png"), [] { return titleEnd(36, false); });
    add(QStringLiteral("Resources/title-background.png"), [] { return titleBackground(); });
    add(QStringLiteral("Resources/pb-minimize-normal.png"),
        [] { return windowButton(33, QStringLiteral("minimize")); });
    add(QStringLiteral("Resources/pb-maximize-normal.png"),
        [] { return windowButton(28, QStringLiteral("maximize")); });
    add(QStringLiteral("Resources/pb-close-normal.png"),
        [] { return windowButton(57, QStringLiteral("close")); });

    add(QStringLiteral("buttons/Resources/soundbutton/header_sound_1.png"), [] { return soundPicture(1); });
    add(QStringLiteral("buttons/Resources/soundbutton/header_sound_2.png"), [] { return soundPicture(2); });
    add(QStringLiteral("buttons/Resources/soundbutton/header_sound_off.png"), [] { return soundPicture(0); });

    for (const char* kind : {"information", "warning", "critical", "question"}) {
        // The lambda keeps its own copy of this string, because it runs long after the loop has
        // ended.
        const QString k = QLatin1String(kind);
        add(QStringLiteral("icons/Resources/icons/%1.png").arg(k), [k] { return messageIcon(k); });
    }

    add(QStringLiteral("panel/Resources/panel/button_bar_left.bmp"), [] { return panelEnd(true); });
    add(QStringLiteral("panel/Resources/panel/button_bar_right.bmp"), [] { return panelEnd(false); });
    add(QStringLiteral("panel/Resources/panel/button_bar_mid.bmp"), [] { return panelMiddle(); });

    // The playback panel's pictures, with the spelling of their names as the panel asks for them.
    const char* const playback[] = {
        "Rewind_BW_1_U.png", "Rewind_BW_1_d.png", "Rewind_BW_2_U.png", "Rewind_BW_2_D.png",
        "Rewind_BW_3_U.png", "Rewind_BW_3_D.png", "Play_BW_U.png",     "Play_BW_D.png",
        "play_bw_C.png",     "Pause_U.png",       "pause_D.png",       "pause_C.png",
        "Play_FW_U.png",     "Play_FW_D.png",     "play_fw_C.png",     "Rewind_FW_3_U.png",
        "Rewind_FW_3_D.png", "Rewind_FW_2_U.png", "Rewind_FW_2_D.png", "Rewind_FW_1_U.png",
        "Rewind_FW_1_D.png", "Goto_U.png",        "Goto_D.png",        "Save_AVI_U.png",
        "Save_AVI_D.png",    "Save_AVI_X.png",    "Save_JPG_U.png",    "Save_JPG_D.png",
        "Save_JPG_X.png",
    };
    for (const char* file : playback) {
        const QString name = QLatin1String(file);
        // Splits at the last underscore, as stems contain some themselves: "Rewind_BW_1_d.png"
        // gives the stem "Rewind_BW_1" and the letter d, raised to D, hence Key::Down.
        const QString stem = name.left(name.lastIndexOf(QLatin1Char('_')));
        const QChar letter = name.at(name.lastIndexOf(QLatin1Char('_')) + 1).toUpper();
        // D, C and X select a state; any other letter, U included, means Up.
        const Key state = letter == QLatin1Char('D')   ? Key::Down
                          : letter == QLatin1Char('C') ? Key::Checked
                          : letter == QLatin1Char('X') ? Key::Disabled
                                                       : Key::Up;
        // Stem and state are captured by value, since the function runs after the loop. The path
        // keeps the name's own spelling; only the lookup ignores case.
        add(QStringLiteral("playback/Resources/blayback/") + name, [stem, state] {
            int width = 0;
            const Glyph g = transportGlyphOf(stem, &width);
            return transportKey(width, 40, g, state);
        });
    }

    const struct
    {
        // The stems must equal those that Ui_subPlayback::setupUi gives makeButton, which builds
        // its icon paths from them.
        const char* stem;
        Glyph glyph;
        // An empty label makes jumpKey draw the glyph at full size, as for End and Start.
        const char* label;
    } jumps[] = {{"Hour_FW", Glyph::Play, "1h"},    {"Day_FW", Glyph::SkipFwd, "1d"},
                 {"End", Glyph::NextEvent, ""},     {"Start", Glyph::PrevEvent, ""},
                 {"Day_BW", Glyph::SkipBack, "1d"}, {"Hour_BW", Glyph::PlayBack, "1h"}};
    for (const auto& j : jumps) {
        // Jump keys exist only as up and down, so the six stems yield twelve pictures.
        for (const char* letter : {"U", "D"}) {
            const Glyph g = j.glyph;
            const QString label = QLatin1String(j.label);
            const Key state = letter[0] == 'D' ? Key::Down : Key::Up;
            add(QStringLiteral("playback/Resources/blayback/%1_%2.bmp")
                    .arg(QLatin1String(j.stem), QLatin1String(letter)),
                [g, label, state] { return jumpKey(g, label, state); });
        }
    }

    add(QStringLiteral("timeline/Resources/timeline/scroll.bmp"), [] { return scaleMarker(); });
    add(QStringLiteral("timeline/Resources/timeline/background.png"),
        [] { return solidTile(QColor(30, 30, 35), QColor(20, 20, 24)); });
    add(QStringLiteral("timeline/Resources/timeline/defactivity.png"), [] { return hatchTile(); });
    // The four activity tiles grow lighter with their number, from a dull blue at 0 to nearly
    // white at 3.
    add(QStringLiteral("timeline/Resources/timeline/activity0.png"),
        [] { return solidTile(QColor(62, 98, 146), QColor(44, 70, 108)); });
    add(QStringLiteral("timeline/Resources/timeline/activity1.png"),
        [] { return solidTile(QColor(86, 136, 200), QColor(60, 100, 156)); });
    add(QStringLiteral("timeline/Resources/timeline/activity2.png"),
        [] { return solidTile(QColor(122, 176, 244), QColor(88, 140, 214)); });
    add(QStringLiteral("timeline/Resources/timeline/activity3.png"),
        [] { return solidTile(QColor(200, 226, 255), QColor(150, 194, 255)); });
    add(QStringLiteral("timeline/Resources/timeline/activitybk.png"),
        [] { return solidTile(QColor(18, 22, 30), QColor(12, 14, 20)); });
    add(QStringLiteral("timeline/Resources/timeline/timecode.png"), [] { return timecode(); });
    add(QStringLiteral("timeline/Resources/timeline/b3w3brush.png"),
        [] { return stripeBrush(QColor(255, 255, 255)); });
    add(QStringLiteral("timeline/Resources/timeline/b3o3brush.png"),
        [] { return stripeBrush(QColor(255, 160, 0)); });
    return list;
}
