#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Shows a device's presented frames in its window's widget: the widget's paint event is
// delivered first (the engine may render and present from it) and the newest frame is then
// painted over it with QPainter. A frame presented outside a paint event asks for one.
class CD3D9Presenter : public QObject
{
public:
    explicit CD3D9Presenter(QWidget* widget);
    ~CD3D9Presenter() override;

    void present(const QImage& frame);
    const QImage& frame() const { return mFrame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> mWidget;
    QImage mFrame;
    bool mDelivering = false;
};
