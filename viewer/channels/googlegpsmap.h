#pragma once

#include "viewer/channels/gpsmap.h"

#include <QImage>
#include <QSize>
#include <QStringList>

#include <memory>

class QWebEngineView;
class QWebChannel;
class QEventLoop;

// The internet map: a local page compiled into the program, showing map tiles from the tile
// server the settings name ("GPS/TileServer") around a placemark, rendered off-screen in a hidden
// web view and driven by short scripts. The page reports every change of its view through a web
// channel; zoom and map type are watched so that the GPS painter can keep them in the template.
class OVFRONT_EXPORT GoogleGPSMap : public GPSMap
{
    Q_OBJECT

public:
    static constexpr int kMapTypes = 5;
    static constexpr int kLoadDelayMs = 5000;

    // `loadDelayMs` below zero: the usual delay before the page is set.
    GoogleGPSMap(int zoom, int mapType, int loadDelayMs = -1);
    ~GoogleGPSMap() override;

    void resize(const QSize& size) override;
    void setPosition(const QGeoPositionInfo& position) override;
    void draw(cDrawImg* target) override;
    bool event(QEvent* event) override;

    // As the page last reported them (0 before its first report).
    int zoom();
    int mapType();
    void setZoom(int zoom);
    void setMapType(int type);
    bool isLoading() const { return mLoading; }
    bool imageValid() const { return mImageValid; }
    const QImage& image() const { return mImage; }
    // The page text with its zoom and type filled in.
    const QString& pageText() const { return mPageText; }
    // The placemark's place as the page last reported it.
    QPointF placemark() const { return mPlacemark; }
    // Runs a script and waits a bounded time for its result; an invalid value when none came.
    QVariant evaluate(const QString& script);
    QWebEngineView* view() const { return mView.get(); }

    // The page filled for a zoom, a map type and a tile address.
    static QString pageFor(int zoom, int mapType, const QString& tileServer);
    static QString tileServer();
    static QString moveScript(const QGeoPositionInfo& position);

signals:
    void repaintRequested();

public slots:
    void loadHtml();
    void loadStarted();
    void loadFinished(bool ok);
    void invalidate();
    void checkUpdates();
    // Called by the page through the web channel after every change of its view.
    void pageChanged(double latitude, double longitude, int zoom, int mapType);

private:
    void run(const QString& script);

    QSize mViewSize = QSize(-1, -1);
    QImage mImage;
    std::unique_ptr<QWebEngineView> mView;
    std::unique_ptr<QWebChannel> mChannel;
    bool mLoading = true;
    QStringList mPending;
    bool mImageValid = false;
    int mLastZoom = 0;
    int mLastMapType = 0;
    QString mPageText;
    QPointF mPlacemark;
    int mZoom = 0;
    int mMapType = 0;
};
