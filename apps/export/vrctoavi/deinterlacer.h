#pragma once

#include <QImage>
#include <QObject>

namespace vrcexport {

// Smooths full-height PAL pictures (576 lines) vertically, 1-2-1 over each byte; other heights
// pass unchanged. The picture coming in is never changed.
class cDeinterlacer : public QObject
{
    Q_OBJECT
public:
    explicit cDeinterlacer(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    void append(const QImage& picture);

signals:
    void onFrame(const QImage& picture);
};

} // namespace vrcexport
