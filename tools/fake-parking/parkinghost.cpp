/*
 * Starts a parking recorder through the common host and forwards a test's calls to it. The ports
 * are copied once the start succeeds, and a pass is handed to the recorder's thread, while paths
 * and files are reached directly from the calling thread.
 */
#include "tools/fake-parking/parkinghost.h"

#include "apps/parking/records/onlinerecord.h"

#include <QDateTime>
#include <QMetaObject>

bool cFakeParkingHost::start(const cFakeParking::TConfig& config, QString* error)
{
    if (!cSimulatorHost::start(config, error))
        return false;
    mParkingPort = sim()->parkingPort();
    mFilePort = sim()->filePort();
    return true;
}

void cFakeParkingHost::sendPass(const OnLineRecord& record, const QByteArray& photo, int photoDelayMs)
{
    // Returns only after the recorder's thread has run the call. That thread needs a running event
    // loop, and a call from the same thread would deadlock.
    QMetaObject::invokeMethod(
        sim(), [=, this] { sim()->sendPass(record, photo, photoDelayMs); },
        Qt::BlockingQueuedConnection);
}

QString cFakeParkingHost::photoPathFor(const OnLineRecord& record) const
{
    return sim()->photoPathFor(record);
}

void cFakeParkingHost::putFile(const QString& path, const QByteArray& bytes)
{
    sim()->files().put(path, bytes);
}

std::optional<QByteArray> cFakeParkingHost::file(const QString& path) const
{
    return sim()->files().get(path, QDateTime::currentMSecsSinceEpoch());
}
