#pragma once

#include <QImage>
#include <QObject>
#include <QVector>

namespace vrcexport {

// Lays up to four cameras out as one 1408 x 1152 mosaic (a 704 x 576 cell each); with a single
// camera pictures pass at their own size.
class cFrameCombiner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCellWidth = 704, kCellHeight = 576;

    explicit cFrameCombiner(const QVector<int>& cameras, QObject* parent = nullptr);

    void frame_slot(const QImage& picture, int cell);

public slots:
    void frame_slot0(const QImage& picture) { frame_slot(picture, 0); }
    void frame_slot1(const QImage& picture) { frame_slot(picture, 1); }
    void frame_slot2(const QImage& picture) { frame_slot(picture, 2); }
    void frame_slot3(const QImage& picture) { frame_slot(picture, 3); }

signals:
    void onData(const QImage& picture);

private:
    QVector<int> mCameras;
    QImage mMosaic;
};

} // namespace vrcexport
