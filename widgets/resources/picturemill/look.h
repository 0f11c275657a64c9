#pragma once

// The one look of the library's pictures: a dark glossy bar, rounded dark "keys" carrying light
// glyphs, and the suite's light blue for what is pressed or chosen.
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace look {

inline const QColor kInk(226, 230, 238);
inline const QColor kAccent(169, 206, 255);
inline const QColor kAccentDeep(64, 128, 255);
inline const QColor kDimInk(92, 92, 100);
inline const QColor kWindow(0, 0, 0);

// How a key (a button face) is shown: up, held down, checked, disabled.
enum class Key
{
    Up,
    Down,
    Checked,
    Disabled
};

// The glossy bar of the title bar and the playback panel, over [top, top + height).
void paintBar(QPainter& p, const QRectF& r, qreal top, qreal height);
// A rounded button face with its state's gradient, outline and gloss.
void paintKey(QPainter& p, const QRectF& r, Key state, qreal radius = 5);
QColor glyphColor(Key state);

// Glyph shapes inside a box.
QPainterPath triangleRight(const QRectF& r);
QPainterPath triangleLeft(const QRectF& r);
QPainterPath triangleDown(const QRectF& r);
QPainterPath textPath(const QString& text, const QRectF& box, int pixelSize, bool bold = true);

// Fills a glyph with a slight vertical sheen and a dark rim so it reads on any face.
void paintGlyph(QPainter& p, const QPainterPath& glyph, const QColor& color);

} // namespace look
