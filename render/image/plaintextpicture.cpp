/*
 * Renders text into a picture of its own, so that an engine without QPainter output can blit it
 * like another image.
 */
#include "render/image/plaintextpicture.h"

#include "render/fonts/drawfontmap.h"

#include <QFont>
#include <QPainter>

QImage plainTextPicture(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap,
                        const QSize& limit)
{
    if (rect.width() < 1 || rect.height() < 1 || text.isEmpty())
        return QImage();
    // The limit keeps a huge rectangle from allocating a huge picture.
    const QSize size(std::min(rect.width(), limit.width()), std::min(rect.height(), limit.height()));
    if (size.width() < 1 || size.height() < 1)
        return QImage();
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(0);
    const cFontInfo& info = fontMap.fontInfo();
    QFont font(QString(info.name).replace(QLatin1Char('_'), QLatin1Char(' ')));
    font.setPixelSize(info.size > 0 ? info.size : 10);
    if (info.weight >= 75)
        font.setBold(true);
    QPainter p(&picture);
    p.setFont(font);
    p.setPen(info.color.isValid() ? info.color : QColor(Qt::white));
    // Laid out in the full rectangle, not the limited size, so that cutting the picture does not
    // shift aligned text.
    p.drawText(QRect(QPoint(0, 0), rect.size()), flags & 0xff, text);
    // The painter must let go of the picture before it is converted.
    p.end();
    return picture.convertToFormat(QImage::Format_ARGB32);
}
