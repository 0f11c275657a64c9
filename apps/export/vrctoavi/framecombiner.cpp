/*
 * Scales each picture into its camera's cell of one lasting mosaic and emits the whole mosaic
 * every time, so the other cells keep showing their last picture.
 */
#include "apps/export/vrctoavi/framecombiner.h"

#include <QPainter>

namespace vrcexport {

cFrameCombiner::cFrameCombiner(const QVector<int>& cameras, QObject* parent)
    : QObject(parent), mCameras(cameras),
      mMosaic(cameras.size() == 1 ? QSize(kCellWidth, kCellHeight) : QSize(2 * kCellWidth, 2 * kCellHeight),
              QImage::Format_RGB32)
{
    mMosaic.fill(Qt::black);
}

void cFrameCombiner::frame_slot(const QImage& picture, int cell)
{
    if (mCameras.size() < 2) {
        emit onData(picture);
        return;
    }
    // Bit 0 of the cell picks the column and bit 1 the row: cell 2 starts at (0, 576).
    const QRect target((cell & 1) ? kCellWidth : 0, (cell & 2) ? kCellHeight : 0, kCellWidth, kCellHeight);
    QPainter p(&mMosaic);
    p.drawImage(target, picture);
    p.end();
    emit onData(mMosaic);
}

} // namespace vrcexport
