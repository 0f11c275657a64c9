/*
 * Draws a font key's letters in two passes over the byte values. The first measures the letters
 * and finds the widest, since all cells share one size; the second places byte b at column b % 16
 * and row b / 16, records its rectangle and draws it. Bytes without a printable letter keep an
 * advance of zero: they get an empty rectangle but still hold their cell.
 */
#include "platform/glyphmill/atlasrenderer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kGridSide = 16;
constexpr int kCellGap = 2;

// Weights are given on the old 0..99 scale (75 bold); -1 keeps the family's default.
QFont::Weight fontWeight(int weight)
{
    if (weight < 0)
        return QFont::Normal;
    struct Step
    {
        int from;
        QFont::Weight weight;
    };
    static constexpr Step steps[] = {{87, QFont::Black},    {81, QFont::ExtraBold},  {75, QFont::Bold},
                                     {63, QFont::DemiBold}, {57, QFont::Medium},     {50, QFont::Normal},
                                     {25, QFont::Light},    {12, QFont::ExtraLight}, {0, QFont::Thin}};
    // The first match wins, so the steps must stay in descending order: 70 passes 87, 81 and 75
    // and stops at 63, DemiBold.
    for (const Step& s : steps) {
        if (weight >= s.from)
            return s.weight;
    }
    return QFont::Normal;
}

bool hasLetter(unsigned char byte)
{
    const char16_t c = glyphatlas::letterOf(byte);
    return c >= 0x20 && c != 0x7f && c != 0xFFFD;
}

} // namespace

GlyphAtlas renderAtlas(const glyphatlas::FontKey& key, const QString& family,
                       const std::function<void(int)>& progress)
{
    QFont font(family);
    font.setPixelSize(key.size > 0 ? key.size : 10);
    font.setWeight(fontWeight(key.weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetrics metrics(font);
    const int border = std::max(0, key.border);
    const int lineHeight = metrics.ascent() + metrics.descent();

    GlyphAtlas atlas;
    int widest = 0;
    std::array<int, glyphatlas::kLetterCount> advance{};
    for (int b = 0; b < glyphatlas::kLetterCount; ++b) {
        if (!hasLetter(static_cast<unsigned char>(b)))
            continue;
        const QChar c(glyphatlas::letterOf(static_cast<unsigned char>(b)));
        advance[b] = metrics.horizontalAdvance(c);
        // The ink may reach past the advance (italic tails, wide outlines).
        widest = std::max({widest, advance[b], metrics.boundingRect(c).right() + 1});
    }
    // The glyph starts one border in and its outline reaches one border past the ink; the rest is
    // spare room. With widest 20 and border 2 the cell is 20 + 6 + 2 = 28 wide.
    const int cellW = widest + 3 * border + kCellGap;
    const int cellH = lineHeight + 3 * border + kCellGap;
    atlas.image = QImage(cellW * kGridSide, cellH * kGridSide, QImage::Format_ARGB32);
    atlas.image.fill(Qt::transparent);

    QPainter painter(&atlas.image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the glyph's edge, so a pen of twice the border shows one border
    // outside; the fill is painted over the inner half afterwards.
    const QPen outline(QColor::fromRgba(key.borderColour), 2.0 * border, Qt::SolidLine, Qt::RoundCap,
                       Qt::RoundJoin);
    const QColor fill = QColor::fromRgba(key.text);
    for (int b = 0; b < glyphatlas::kLetterCount; ++b) {
        const int x = (b % kGridSide) * cellW;
        const int y = (b / kGridSide) * cellH;
        atlas.letters[b] = QRect(x, y, advance[b], lineHeight);
        if (advance[b] > 0) {
            QPainterPath path;
            path.addText(QPointF(x + border, y + border + metrics.ascent()), font,
                         QString(QChar(glyphatlas::letterOf(static_cast<unsigned char>(b)))));
            // A pen of width 0 still draws a one-pixel line in Qt, so a zero border must skip the
            // stroke.
            if (border > 0)
                painter.strokePath(path, outline);
            painter.fillPath(path, fill);
        }
        // Once per grid row: byte 15 reports 16 * 99 / 256 = 6 and byte 255 reports 99, leaving
        // 100 to mean finished files.
        if (b % 16 == 15)
            progress((b + 1) * 99 / glyphatlas::kLetterCount);
    }
    return atlas;
}
