/*
 * Gives a test its own recorders and settings, and a sink for posted events. SetUp starts the
 * first recorder and writes its ports into the settings; startSecond reuses those ports, so it
 * must come after SetUp. TearDown stops the recorders and puts back the default link timing.
 * EventSink stores its own copies of events 1001 to 1005, which stay readable after the event loop
 * has deleted the originals.
 */
#include "tests/apps/parking/parkingfixture.h"

#include "apps/parking/link/parkingevents.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace {

// Copies an event the sink is given: posted events are deleted by the event loop.
QEvent* keep(QEvent* e)
{
    // The number alone picks the class for the cast, so each must stay paired with the class
    // posted under it.
    switch (int(e->type())) {
    case 1001:
        return new OnLineEvent(*static_cast<OnLineEvent*>(e));
    case 1002:
        return new PipeEvent(*static_cast<PipeEvent*>(e));
    case 1003:
        return new SufferedEvent(*static_cast<SufferedEvent*>(e));
    case 1004:
        return new VideoEvent(*static_cast<VideoEvent*>(e));
    case 1005:
        return new ProgressEvent(*static_cast<ProgressEvent*>(e));
    default:
        return nullptr;
    }
}
} // namespace

void ParkingNet::SetUp()
{
    settings = new Settings(QCoreApplication::instance());
    settings->clear();
    settings->writeDefaults();
    QDir().mkpath(settings->onLineTempDirectory() + "/jpegdata");
    QDir().mkpath(settings->videoTempDirectory());
    cFakeParking::TConfig config;
    // Port 0 asks the system for a free port; the real one is read back after the start.
    config.parkingPort = 0;
    config.filePort = 0;
    config.deviceId = QStringLiteral("KARN-A");
    QString error;
    ASSERT_TRUE(first.start(config, &error)) << error.toStdString();
    settings->setParkingPort(first.parkingPort());
    settings->setFileTransferPort(first.filePort());
    LinkTiming t;
    t.connectTimeoutMs = 2000;
    t.reconnectFirstMs = 20;
    t.reconnectMaxMs = 100;
    t.photoRetryPauseMs = 50;
    t.photoRetryTotalMs = 20000;
    t.deviceIdTotalMs = 2000;
    t.deviceIdPauseMs = 50;
    t.photoTimeoutMs = 2000;
    setLinkTiming(t);
}

void ParkingNet::startSecond()
{
    cFakeParking::TConfig config;
    config.address = QHostAddress(QStringLiteral("127.0.0.3"));
    config.parkingPort = first.parkingPort();
    config.filePort = first.filePort();
    config.deviceId = QStringLiteral("KARN-B");
    QString error;
    ASSERT_TRUE(second.start(config, &error)) << error.toStdString();
}

void ParkingNet::TearDown()
{
    second.stop();
    first.stop();
    setLinkTiming(LinkTiming());
    settings->clear();
    delete settings;
}

OnLineRecord ParkingNet::pass(cFakeParkingHost& host, const QString& number, int second)
{
    OnLineRecord r;
    r.setKind(1);
    r.setNumber(number);
    // QTime is invalid from second 60 on, so 61 wraps to 07:08:01, the same time as second 1.
    r.setTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, second % 60), Qt::UTC));
    r.setInList(true);
    r.setGranted(true);
    r.setComment(QStringLiteral("{2}Staff"));
    r.setKey(QStringLiteral("card-7"));
    r.setPhotoPath(host.photoPathFor(r));
    return r;
}

EventSink::~EventSink() = default;

bool EventSink::event(QEvent* e)
{
    if (e->type() >= QEvent::Type(1001) && e->type() <= QEvent::Type(1005)) {
        items.push_back(Item{int(e->type()), std::unique_ptr<QEvent>(keep(e))});
        return true;
    }
    return QObject::event(e);
}

bool EventSink::waitFor(const std::function<bool()>& ready, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with a timeout of zero.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}
