/*
 * Turns each engine call into one line of text in calls, in the order received, so that a test can
 * compare a whole sequence as strings. beginUpdate and endUpdate also go on to the base class and
 * return its answer; the other overrides only record and paint nothing.
 */
#pragma once

#include "render/image/drawengine.h"
#include "render/image/drawimg.h"

#include <QStringList>

// An engine that writes down every call it gets, in a line each.
class RecordingEngine : public cDrawEngine
{
public:
    QStringList calls;

    static QString str(const QRect& r)
    {
        // Right and bottom are inclusive, as QRect defines them: QRect(0, 0, 4, 4) is written as
        // (0,0)-(3,3).
        return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    }

    bool beginUpdate(cDrawImg* img) override
    {
        // Recorded before the base class answers, so an update it refuses still leaves a line.
        calls << QStringLiteral("beginUpdate");
        return cDrawEngine::beginUpdate(img);
    }
    bool endUpdate(cDrawImg* img) override
    {
        calls << QStringLiteral("endUpdate");
        return cDrawEngine::endUpdate(img);
    }
    void destroyData(cDrawImg* img) override
    {
        // The line tells whether the image held data at the moment of the call; the pointer is
        // tested but not released.
        calls << QStringLiteral("destroyData data=%1")
                     .arg(img->data() ? QStringLiteral("set") : QStringLiteral("null"));
    }
    void resize(cDrawImg*, const QSize& size) override
    {
        calls << QStringLiteral("resize %1x%2").arg(size.width()).arg(size.height());
    }
    void drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect) override
    {
        calls << QStringLiteral("drawImage img %1 %2").arg(str(dst), str(srcRect));
    }
    void drawImage(const QRect& dst, const QImage& src, const QRect& srcRect) override
    {
        calls << QStringLiteral("drawImage qimage %1 %2 %3").arg(str(dst), str(srcRect)).arg(src.width());
    }
    void fillRect(const QRect& r, const QColor& c) override
    {
        calls << QStringLiteral("fillRect %1 %2").arg(str(r), c.name(QColor::HexArgb));
    }
    void drawRect(const QRect& r, const QColor& c) override
    {
        calls << QStringLiteral("drawRect %1 %2").arg(str(r), c.name(QColor::HexArgb));
    }
    void drawGradient(const QRect& r, const QColor& e, const QColor& c) override
    {
        calls << QStringLiteral("drawGradient %1 %2 %3")
                     .arg(str(r), e.name(QColor::HexArgb), c.name(QColor::HexArgb));
    }
    void drawText(const QRect& r, int flags, const QString& text, const cDrawFontMap&) override
    {
        // The text is filled in last, so a %1 inside it stays as written.
        calls << QStringLiteral("drawText %1 %2 %3").arg(str(r)).arg(flags).arg(text);
    }
};
