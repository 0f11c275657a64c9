/*
 * The setters store text, picture or lines and request a repaint, and paintEvent() decides what is
 * shown. The placeholder is prepared in resizeEvent(), which centres a 4:3 box in mArea and sets
 * the widget's own font to a size fitted to the text; paintPlaceholder() reads both. A picture is
 * fitted to the whole widget at paint time instead and does not use mArea.
 */
#include "apps/parking/widgets/proportionalsclalewidget.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QResizeEvent>

#include <algorithm>

ProportionalSclaleWidget::ProportionalSclaleWidget(const QString& text, QWidget* parent)
    : QWidget(parent), mText(text)
{
}

void ProportionalSclaleWidget::setText(const QString& text)
{
    mText = text;
    update();
}

void ProportionalSclaleWidget::setPixmap(const QPixmap& picture)
{
    mPicture = picture;
    update();
}

void ProportionalSclaleWidget::setPicture(const QString& path, const QStringList& lines)
{
    // The old photo is dropped first, so an empty path leaves no picture and the placeholder
    // returns.
    mPicture = QPixmap();
    if (!path.isEmpty())
        mPicture.load(path);
    mLines = lines;
    update();
}

void ProportionalSclaleWidget::setLines(const QStringList& lines)
{
    mLines = lines;
    update();
}

void ProportionalSclaleWidget::clear()
{
    // The text is kept, since it is what the placeholder shows once the picture is gone.
    mPicture = QPixmap();
    mLines.clear();
    update();
}

void ProportionalSclaleWidget::resizeEvent(QResizeEvent* event)
{
    const int w = width();
    const int h = height();
    QSize size;
    // The largest 4:3 box that fits is taken: 400 by 400 gives 400 by 300, limited by width, and
    // 800 by 300 gives 400 by 300, limited by height. Width 0 goes to the second branch, which
    // avoids the division.
    if (w > 0 && double(h) / double(w) >= 0.75)
        size = QSize(w, int(w * 0.75));
    else
        size = QSize(int(h / 0.75), h);
    mArea = QRect(QPoint(0, 0), size);
    mArea.moveCenter(rect().center());

    QFont f = font();
    const QSize textSize = QFontMetrics(f).boundingRect(mText).size();
    // Fitting twice the text size leaves the text about half the box. Text of 100 by 20 at 9
    // points doubles to 200 by 40, which scales to 400 by 80 in a 400 by 300 box, so the font
    // becomes 9 * 400 / 200 = 18 points. Size and measurement both come from the current font, so
    // repeated resizes do not add up.
    const QSize doubled(textSize.width() * 2, textSize.height() * 2);
    if (doubled.width() > 0 && doubled.height() > 0 && !size.isEmpty()) {
        const QSize fitted = doubled.scaled(size, Qt::KeepAspectRatio);
        // A font given in pixels has no point size of its own: take the one it is shown in.
        const qreal current = f.pointSizeF() > 0 ? f.pointSizeF() : QFontInfo(f).pointSizeF();
        const int points = std::max(12, int(current * fitted.width() / doubled.width()));
        f.setPointSize(points);
    }
    f.setBold(true);
    setFont(f);
    QWidget::resizeEvent(event);
}

void ProportionalSclaleWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect area;
    if (!mPicture.isNull()) {
        const QSize scaled = mPicture.size().scaled(size(), Qt::KeepAspectRatio);
        area = QRect(QPoint(0, 0), scaled);
        area.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(area, mPicture);
    } else if (!mText.isEmpty() && !mArea.isNull()) {
        paintPlaceholder(painter);
        area = mArea;
    }
    // Lines are drawn even with neither picture nor placeholder; the area is then null and they
    // start at the left edge.
    if (!mLines.isEmpty())
        paintLines(painter, area);
}

void ProportionalSclaleWidget::paintPlaceholder(QPainter& painter)
{
    const QRect a = mArea;
    painter.save();
    painter.fillRect(a, Qt::red);
    const QPoint c = a.center();
    // Each side forms a triangle with the centre, and its gradient runs from black at the middle
    // of that side to transparent at the centre, so all four edges darken inwards.
    const struct
    {
        QPoint p1, p2, edge;
    } sides[] = {
        {a.topLeft(), a.topRight(), QPoint(c.x(), a.top())},
        {a.topRight(), a.bottomRight(), QPoint(a.right(), c.y())},
        {a.bottomRight(), a.bottomLeft(), QPoint(c.x(), a.bottom())},
        {a.bottomLeft(), a.topLeft(), QPoint(a.left(), c.y())},
    };
    painter.setPen(Qt::NoPen);
    for (const auto& s : sides) {
        QLinearGradient g(s.edge, c);
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, Qt::transparent);
        painter.setBrush(g);
        painter.drawPolygon(QPolygon({s.p1, s.p2, c}));
    }
    painter.fillRect(a, QBrush(Qt::black, Qt::Dense1Pattern));

    painter.setRenderHint(QPainter::Antialiasing);
    const QFont f = font();
    const QRect textRect = QFontMetrics(f).boundingRect(a, Qt::AlignCenter, mText);
    // Drawing the text as a path allows an outline and a fill in one step. The outline grows with
    // the font: 30 points give a pen of 2, and small fonts keep 1.
    QPainterPath path;
    path.addText(QPointF(textRect.left(), textRect.bottom()), f, mText);
    painter.setPen(QPen(Qt::black, std::max(1, f.pointSize() / 15)));
    painter.setBrush(Qt::red);
    painter.drawPath(path);
    painter.restore();
}

void ProportionalSclaleWidget::paintLines(QPainter& painter, const QRect& area)
{
    // The application font is used because resizeEvent() scales the widget's own font to the
    // placeholder. A font set in pixels reports -1 points and so also becomes 12.
    QFont f = QApplication::font();
    f.setBold(true);
    if (f.pointSize() < 12)
        f.setPointSize(12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::green);
    const QFontMetrics metrics(f);
    int running = 0;
    for (const QString& line : mLines) {
        const QRect r = metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, line);
        running += r.height();
        QPainterPath path;
        path.addText(QPointF(r.left(), running), f, line);
        painter.drawPath(path);
    }
    painter.restore();
}
