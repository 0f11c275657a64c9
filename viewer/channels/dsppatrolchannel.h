#pragma once

#include "viewer/channels/dspchannel.h"
#include "viewer/channels/patrolinfo.h"

#include <QList>

class PanoramaMaker;
class PanoramaMakerThread;

// The patrol channel: keeps the newest track itself and hands panorama data to a panorama maker
// in a thread of its own, which sends back the assembled panorama and the angles it covers.
class OVFRONT_EXPORT DspPatrolChannel : public DspChannel
{
    Q_OBJECT

public:
    explicit DspPatrolChannel(Channel* channel, QObject* parent = nullptr);
    // Ends the maker's thread; the maker is freed in it, after its camera maps have ended.
    ~DspPatrolChannel() override;

    // The channel's PatrolInfo.
    QVariant data() override;
    // The maker, once its thread has made it and it takes data (for tests).
    PanoramaMaker* maker();

signals:
    void panoramaReceived(PatrolChannelPanorama p);

public slots:
    void onData(const QVariant& data) override;
    void onImageReady(QImage img, QRect rect);
    void onMakerThreadStarted();

private:
    PanoramaMakerThread* mThread;
    PanoramaMaker* mMaker = nullptr;
    PatrolInfo mInfo;
    // Panorama data that came before the maker took data.
    QList<PatrolChannelPanorama> mEarly;
};
