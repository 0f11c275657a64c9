#pragma once

#include "viewer/channels/dspchannel.h"

#include <QVariant>

// The GPS channel of a source: keeps the newest position the engine delivered, unchanged, as a
// QVariant holding a QGeoPositionInfo (null until the first one).
class OVFRONT_EXPORT DspGPSChannel : public DspChannel
{
    Q_OBJECT

public:
    explicit DspGPSChannel(Channel* channel, QObject* parent = nullptr);
    ~DspGPSChannel() override;

    QVariant data() override;

public slots:
    void onData(const QVariant& data) override;

private:
    QVariant mData;
};

// Registers QGeoPositionInfo under its own name, once per process.
OVFRONT_EXPORT void registerGeoPositionType();
