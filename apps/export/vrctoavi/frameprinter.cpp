/*
 * Keeps lists of texts and boxes with expiry times and draws those still alive onto a copy of each
 * incoming picture. The append methods only queue; frame_slot drops what has expired, places the
 * rest and emits the result. Expiry follows mTime, so time_slot has to run before the picture it
 * applies to.
 */
#include "apps/export/vrctoavi/frameprinter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace vrcexport {

namespace {

const QFont& sharedFont()
{
    static const QFont font(QStringLiteral("System"), 10);
    return font;
}

QColor colorOf(cFramePrinter::eColor c)
{
    switch (c) {
    case cFramePrinter::White:
        return Qt::white;
    case cFramePrinter::Red:
        return Qt::red;
    default:
        return Qt::yellow;
    }
}

const QColor kOutlinedBox(255, 128, 128, 48);

} // namespace

cFramePrinter::cFramePrinter(QObject* parent) : QObject(parent) {}

// Texts with timeout 0 leave the list only here or when the size limit pushes them out.
bool cFramePrinter::create()
{
    sharedFont();
    mTexts.clear();
    return true;
}

void cFramePrinter::append(const QString& text, eSide side, quint64 timeout, eColor color)
{
    // A text added at 10000 with timeout 3000 expires at 13000 and is still drawn in a picture of
    // exactly that time.
    const quint64 expiry = timeout == 0 ? kNever : mTime + timeout;
    if (mTexts.size() >= kMaxTexts)
        mTexts.removeFirst();
    mTexts.append({text, color, side, expiry, {}, {}});
}

void cFramePrinter::append_rect(const QRect& rect, const QColor& color)
{
    if (mBoxes.size() >= kMaxTexts)
        mBoxes.removeFirst();
    mBoxes.append({rect, color, mTime + 250});
}

// Draws the text once into a small transparent image that later pictures reuse. The black outline
// goes under the coloured fill, and the 4 extra pixels with the shift by 2 leave room for it on
// each side.
void cFramePrinter::render(TText& item) const
{
    QPainterPath path;
    path.addText(2, 2, sharedFont(), item.text);
    const QRectF box = path.boundingRect();
    QImage image(int(std::ceil(box.width())) + 4, int(std::ceil(box.height())) + 4,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(2 - box.left(), 2 - box.top());
    p.strokePath(path, QPen(Qt::black, 2));
    p.fillPath(path, colorOf(item.color));
    p.end();
    item.rendering = image;
    item.renderedText = item.text;
}

void cFramePrinter::frame_slot(const QImage& picture)
{
    mTexts.removeIf([&](const TText& t) { return t.expiry < mTime; });
    mBoxes.removeIf([&](const TBox& b) { return b.expiry < mTime; });

    // The printer paints on its own copy, so other holders of the incoming picture see no change.
    QImage out = picture.copy();
    QPainter p(&out);
    p.setFont(sharedFont());
    const QRect area = out.rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    int running[6] = {};
    for (TText& t : mTexts) {
        if (t.rendering.isNull() || t.renderedText != t.text)
            render(t);
        const int side = std::clamp(int(t.side), 0, 5);
        const bool top = side < 3;
        const int y = top ? area.top() + running[side] : area.bottom() - running[side] - kLineHeight;
        running[side] += kLineHeight;
        int x = area.left();
        // The remainder picks left, centre or right. QRect::right() is the last pixel inside,
        // hence the + 1: in a 704-wide picture a 100-wide text starts at 596 and ends at 695.
        if (side % 3 == 2)
            x = area.right() - t.rendering.width() + 1;
        else if (side % 3 == 1)
            x = area.left() + (area.right() - area.left() + 1 - t.rendering.width()) / 2;
        p.drawImage(x, y, t.rendering);
    }
    for (const TBox& b : mBoxes) {
        // Only a box of exactly this colour gets a red border; the pen is set for each box because
        // it would otherwise carry over to the next.
        if (b.color == kOutlinedBox)
            p.setPen(QPen(QColor(255, 64, 64), 2));
        else
            p.setPen(Qt::NoPen);
        p.setBrush(b.color);
        p.drawRect(b.rect);
    }
    p.end();
    emit onData(out);
}

} // namespace vrcexport
