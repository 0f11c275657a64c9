#pragma once

#include "tools/fake-recorder/service.h"

#include <QObject>

#include <cstdint>

class QTimer;

// Selector 1: the live stream, the first file's header and then its chunks over and over with
// times from the moment of the login on; and the PTZ commands the client writes.
class cLiveService : public QObject, public cRecorderService
{
    Q_OBJECT
public:
    explicit cLiveService(cRecorderSession& session);
    void onLoggedIn() override;
    void onCommand(const QByteArray& line) override;

private:
    void sendChunk();

    QTimer* mPace = nullptr;
    uint64_t mChunk = 0;
    uint32_t mTime = 0;
};
