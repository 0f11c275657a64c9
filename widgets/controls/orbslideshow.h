#pragma once

#include "widgets/orbstyle_export.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

class QTimer;

// Cycles through a list of pictures on a timer; each picture is stretched over the whole widget.
class ORBSTYLE_EXPORT OrbSlideShow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QList<QPixmap> slides READ pixmaps WRITE setPixmaps)
    Q_PROPERTY(int interval READ interval WRITE setInterval)

public:
    explicit OrbSlideShow(QWidget* parent = nullptr, int interval = 300);

    int interval() const;
    void setInterval(int ms);
    void start();
    void stop();

    void addPixmap(const QPixmap& pixmap);
    void setPixmaps(const QList<QPixmap>& pixmaps);
    QList<QPixmap> pixmaps() const { return m_slides; }
    void clear();

    // The slide shown now, or -1 when there are none.
    int currentIndex() const { return m_current; }

    void next();
    void previous();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void slotTimeout();

private:
    void mkStep();

    QList<QPixmap> m_slides;
    int m_current = -1;
    QTimer* m_timer;
};
