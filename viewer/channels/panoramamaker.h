#pragma once

#include "viewer/ovfront_export.h"
#include "platform/intake/patrol.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QThread>

#include <atomic>

struct sPanoramaCamera;

// Assembles a patrol channel's panorama in a thread of its own: one pixel map per overview camera
// (computed again whenever that camera's calibration points or image size change), each camera
// image re-drawn in pan/tilt space, and all of them placed side by side in one picture of the
// angles they cover. Panorama data is worked on one item at a time, oldest first.
class OVFRONT_EXPORT PanoramaMaker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCameraWidth = 352;
    static constexpr int kCacheHeight = 288;
    // More overview cameras than this on one channel are not shown.
    static constexpr int kMaxCameras = 16;

    PanoramaMaker();
    // Empties the queue and frees every camera, each after its map computation has ended.
    ~PanoramaMaker() override;

    // The merged pan ranges of the ready cameras and the window they give (for tests).
    int panStart() const { return mPanStart; }
    int panSpan() const { return mPanSpan; }
    int tiltStart() const { return mTiltStart; }
    int tiltSpan() const { return mTiltSpan; }
    int cacheWidth() const { return mCacheWidth; }
    qsizetype queued() const { return mQueue.size(); }
    // How many map computations were started (for tests: an unchanged item starts none).
    int mapsStarted() const { return mMapsStarted; }

    // Re-draws a camera image in pan/tilt space through the camera's map.
    static void project(const QImage& image, sPanoramaCamera& camera);
    // The angle rectangle covered by the cameras' projected images.
    static QRect coveredRect(const QList<const sPanoramaCamera*>& cameras);

signals:
    void imageReady(QImage img, QRect rectInDegrees);

public slots:
    void addData(PatrolChannelPanorama pano_data);
    void parseData(PatrolChannelPanorama* pano_data);
    void parseData();
    void continueDraw();
    void drawPanoramaCache();

private:
    void finishItem();

    QImage mCache;
    PatrolChannelPanorama mCurrent;
    int mCacheWidth = 0;
    int mCacheHeight = 0;
    int mCurrentCamera = 0;
    QMap<int, sPanoramaCamera*> mCameras;
    int mPanStart = 0;
    int mTiltStart = 0;
    int mPanSpan = 0;
    int mTiltSpan = 0;
    bool mIdle = true;
    QList<PatrolChannelPanorama> mQueue;
    int mMapsStarted = 0;
};

// The maker's thread: makes the maker, runs the event loop, and frees the maker when the loop ends.
class OVFRONT_EXPORT PanoramaMakerThread : public QThread
{
    Q_OBJECT

public:
    PanoramaMakerThread() = default;
    PanoramaMaker* maker() const { return mMaker.load(); }

signals:
    // The maker exists and takes data.
    void makerStarted();

protected:
    void run() override;

private:
    std::atomic<PanoramaMaker*> mMaker{nullptr};
};
