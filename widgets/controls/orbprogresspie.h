/*
 * Declares a progress widget whose look lives in a few plain fields, each reachable as a Qt
 * property. Changes made through the setters defined outside the class are repainted at once,
 * while the two inline setters only store their value, which shows at the next paint.
 */
#pragma once

#include "widgets/orbstyle_export.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

// A ring-shaped progress indicator: the used part, centred on the zero angle, is lifted above the
// free part, and the percentage with a small suffix word is written in outlined text.
class ORBSTYLE_EXPORT OrbProgressPie : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int progress READ progress WRITE setProgress)
    Q_PROPERTY(int zeroAngle READ zeroAngle WRITE setZeroAngle)
    Q_PROPERTY(int holeSize READ holeSize WRITE setHoleSize)
    Q_PROPERTY(int penWidth READ penWidth WRITE setPenWidth)
    Q_PROPERTY(QColor penColor READ penColor WRITE setPenColor)
    Q_PROPERTY(QColor freeColor READ freeColor WRITE setFreeColor)
    Q_PROPERTY(QColor busyColor READ busyColor WRITE setBusyColor)
    Q_PROPERTY(bool textManualResize READ textManualResize WRITE setTextManualResize)
    Q_PROPERTY(bool showText READ showText WRITE setShowText)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)

public:
    explicit OrbProgressPie(QWidget* parent = nullptr);

    int progress() const { return m_progress; }
    // Values outside 0 to 100 are clamped, which keeps the used span within one full circle.
    void setProgress(int percent);
    int zeroAngle() const { return m_zeroAngle; }
    // Counted counter-clockwise from three o'clock, so 90 is the top. Clamped rather than wrapped:
    // 370 becomes 360.
    void setZeroAngle(int degrees);
    int holeSize() const { return m_holeSize; }
    // Hole diameter as a percentage of the ring's, clamped to 0 to 100.
    void setHoleSize(int percent);

    QPen pen() const { return m_pen; }
    void setPen(const QPen& pen);
    QColor penColor() const { return m_pen.color(); }
    void setPenColor(const QColor& color);
    int penWidth() const { return m_pen.width(); }
    // A wider pen shrinks the ring, as each pixel takes two from the drawing width and height.
    void setPenWidth(int width);

    QColor freeColor() const { return m_freeColor; }
    void setFreeColor(const QColor& color);
    QColor busyColor() const { return m_busyColor; }
    void setBusyColor(const QColor& color);

    bool showText() const { return m_showText; }
    void setShowText(bool show);
    bool textManualResize() const { return m_textManualResize; }
    // While false, painting overwrites the widget's font size with a quarter of the drawing
    // height.
    void setTextManualResize(bool manual) { m_textManualResize = manual; }
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString& suffix) { m_suffix = suffix; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath bagelPath(const QRect& box, int startAngle, int spanAngle) const;

    QColor m_busyColor = Qt::darkBlue;
    QColor m_freeColor = Qt::magenta;
    // Has no default here because the constructor takes its colour from the palette.
    QPen m_pen;
    QString m_suffix;
    int m_progress = 30;
    int m_zeroAngle = 90;
    int m_holeSize = 0;
    bool m_textManualResize = false;
    bool m_showText = true;
};
