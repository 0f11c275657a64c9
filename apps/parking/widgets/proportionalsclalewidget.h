#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

// The photo view of the on-line and archive pages: a picture scaled with its aspect ratio kept,
// or, without one, a placeholder text on a shaded 4:3 box, and green text lines over either.
class ProportionalSclaleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ProportionalSclaleWidget(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setPixmap(const QPixmap& picture);
    // An unreadable file gives a null picture.
    void setPicture(const QString& path, const QStringList& lines);
    void setLines(const QStringList& lines);
    void clear();

    QString text() const { return mText; }
    QPixmap pixmap() const { return mPicture; }
    QStringList lines() const { return mLines; }
    QRect placeholderArea() const { return mArea; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPlaceholder(QPainter& painter);
    void paintLines(QPainter& painter, const QRect& area);

    QString mText;
    QPixmap mPicture;
    QStringList mLines;
    QRect mArea;
};
