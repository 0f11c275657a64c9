// The on-line link and the snapshot thread against two simulated parking recorders.
#include "tests/apps/parking/parkingfixture.h"

#include "apps/parking/link/onlineclient.h"
#include "apps/parking/link/parkingcommand.h"
#include "apps/parking/link/parkingevents.h"
#include "apps/parking/link/threadrun.h"
#include "apps/parking/link/videoclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs the recorder link and the snapshot thread over real sockets on loopback addresses and
// checks what arrives. Clients post their events into one shared sink, while the simulated
// recorders count streams, refusals and commands, so a test can watch both ends. The usual path is
// to start a client, wait until the recorder counts its stream, set faults, send a pass, then wait
// on the sink before looking at events. Anything that happens on another thread is awaited, not
// checked at once. The last test needs no recorder and covers the worker thread template alone.
QByteArray readAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OnlineLink : public ParkingNet
{
protected:
    // The links are destroyed before the base fixture is torn down, so none is still running while
    // the base cleans up.
    void TearDown() override
    {
        clients.clear();
        ParkingNet::TearDown();
    }
    // Slot and host are set before the thread starts. The returned pointer stays good when the
    // vector grows, since only the owning pointers move, but it dangles after clients.clear().
    OnlineClient* client(int slot, const QString& address)
    {
        auto c = std::make_unique<OnlineClient>(&sink);
        c->setSlot(slot);
        c->setHost(address);
        c->start();
        clients.push_back(std::move(c));
        return clients.back().get();
    }
    // The sink is asked again on each call, so a wait condition built on this sees events that
    // came in since the last poll.
    QList<const OnLineEvent*> passes() const { return sink.all<OnLineEvent>(parkingevents::OnLine); }
    QList<const PipeEvent*> pipes() const { return sink.all<PipeEvent>(parkingevents::Pipe); }

    EventSink sink;
    // Declared after the sink, so it is destroyed first: each client holds a pointer to that sink.
    std::vector<std::unique_ptr<OnlineClient>> clients;
};

} // namespace

TEST_F(OnlineLink, PassesPhotosAndBarrierFromTwoRecorders)
{
    startSecond();
    OnlineClient* a = client(0, first.address());
    OnlineClient* b = client(1, second.address());
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 1; }));
    ASSERT_TRUE(second.waitFor([](const auto& s) { return s.streams == 1; }));
    // The recorder's stream count and the client's own flag are separate views of one connection,
    // so both are awaited.
    ASSERT_TRUE(sink.waitFor([&] { return a->isConnected() && b->isConnected(); }));

    const QByteArray photoA = cFakeParking::picture(1), photoB = cFakeParking::picture(2);
    first.sendPass(pass(first, QStringLiteral("a123bc77"), 1), photoA);
    // Waiting here before the second recorder sends fixes the order: index 0 is the first
    // recorder's pass and index 1 the second's, as the table below expects.
    ASSERT_TRUE(sink.waitFor([&] { return passes().size() == 1; }));
    second.sendPass(pass(second, QStringLiteral("x777xx99"), 2), photoB);
    ASSERT_TRUE(sink.waitFor([&] { return passes().size() == 2; }));

    struct Expect
    {
        QString number, address, deviceId;
        QByteArray photo;
    };
    // The numbers were sent in lower case and are expected in upper case: a123bc77 comes out as
    // A123BC77.
    const Expect expected[] = {{"A123BC77", first.address(), "KARN-A", photoA},
                               {"X777XX99", second.address(), "KARN-B", photoB}};
    for (int i = 0; i < 2; ++i) {
        const OnLineEvent* e = passes().at(i);
        EXPECT_EQ(e->record().number(), expected[i].number);
        EXPECT_EQ(e->address(), expected[i].address);
        EXPECT_EQ(e->deviceId(), expected[i].deviceId);
        EXPECT_FALSE(e->latePhoto());
        EXPECT_EQ(QFileInfo(e->localPhoto()).absolutePath(), settings->onLineTempDirectory() + "/jpegdata");
        EXPECT_EQ(readAll(e->localPhoto()), expected[i].photo);
        EXPECT_EQ(e->record().comment(), QStringLiteral("{2}Staff"));
    }
    // Each link told its page it is connected, with its slot.
    bool sawA = false, sawB = false;
    // The two links report in no fixed order and may post other states too, so the flags gather
    // over the whole list.
    for (const PipeEvent* p : pipes()) {
        sawA |= p->slot() == 0 && p->state() == int(QAbstractSocket::ConnectedState);
        sawB |= p->slot() == 1 && p->state() == int(QAbstractSocket::ConnectedState);
    }
    EXPECT_TRUE(sawA && sawB);

    // The barrier command reaches the recorder's wire, beside the open stream.
    ASSERT_TRUE(parkingcommand::send(b->host(), parkingcommand::kOpenBarrier));
    EXPECT_TRUE(second.waitFor([](const auto& s) { return s.barrierOpens == 1; }));
    EXPECT_EQ(first.stats().barrierOpens, 0);
    // An idle link sends its keep-alive byte.
    EXPECT_TRUE(first.waitFor([](const auto& s) { return s.keepAlives >= 1; }));

    // The snapshot of each device comes from its own recorder.
    first.putFile(QStringLiteral("/tmp/video0.jpeg"), photoA);
    second.putFile(QStringLiteral("/tmp/video0.jpeg"), photoB);
    VideoClient videoA(&sink), videoB(&sink);
    videoA.setSlot(0);
    videoB.setSlot(1);
    videoA.setHost(first.address());
    videoB.setHost(second.address());
    videoA.start();
    videoB.start();
    // Events with an empty path, which report a failed fetch, are passed over, so an early failure
    // does not end the wait. The cast gives both returns the same type; a bare nullptr would break
    // the lambda's return type deduction.
    auto snapshotOf = [&](int slot) {
        for (const VideoEvent* v : sink.all<VideoEvent>(parkingevents::Video))
            if (v->slot() == slot && !v->path().isEmpty())
                return v;
        return static_cast<const VideoEvent*>(nullptr);
    };
    ASSERT_TRUE(sink.waitFor([&] { return snapshotOf(0) && snapshotOf(1); }));
    EXPECT_EQ(snapshotOf(1)->address(), second.address());
    videoA.stop();
    videoB.stop();
    // Both threads are told to stop before either is joined, so they wind down side by side. The
    // files are read only after the join, when neither thread can be rewriting them.
    ASSERT_TRUE(videoA.wait(10000) && videoB.wait(10000));
    EXPECT_EQ(readAll(settings->localVideoFile(0)), photoA);
    EXPECT_EQ(readAll(settings->localVideoFile(1)), photoB);
}

// One pass gives two events here: the first goes out without waiting for the photo, and the second
// repeats the record once the file has been fetched.
TEST_F(OnlineLink, LatePhotoArrivesAsASecondEvent)
{
    client(0, first.address());
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 1; }));
    const QByteArray photo = cFakeParking::picture(5);
    first.sendPass(pass(first, QStringLiteral("B555OP77"), 3), photo, 400);
    ASSERT_TRUE(sink.waitFor([&] { return passes().size() == 2; }));
    EXPECT_FALSE(passes().at(0)->latePhoto());
    EXPECT_TRUE(passes().at(1)->latePhoto());
    EXPECT_EQ(passes().at(1)->record().number(), QStringLiteral("B555OP77"));
    EXPECT_EQ(readAll(passes().at(1)->localPhoto()), photo);
    // The failed first fetch was reported with the recorder path.
    bool reported = false;
    for (const PipeEvent* p : pipes())
        reported |=
            p->message().endsWith(QStringLiteral(" : ") + first.photoPathFor(passes().at(0)->record()));
    EXPECT_TRUE(reported);
    // The loader may still be counted for a moment after its event is in the sink, so the drop to
    // zero is awaited.
    EXPECT_TRUE(sink.waitFor([&] { return clients.front()->pendingLoaders() == 0; }));
}

TEST_F(OnlineLink, CutAndStalledRecords)
{
    client(0, first.address());
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 1; }));

    // 100 bytes, then silence, then the other 92: one whole record.
    TParkingFaults stall;
    // The client has to keep the first 100 bytes across the pause and join them to the next 92,
    // because a record is 192 bytes long.
    stall.stallRecords = 1;
    stall.cutAt = 100;
    stall.stallMs = 300;
    first.setFaults(stall);
    first.sendPass(pass(first, QStringLiteral("C100AA11"), 4), cFakeParking::picture(4));
    ASSERT_TRUE(sink.waitFor([&] { return passes().size() == 1; }));
    EXPECT_EQ(passes().at(0)->record().number(), QStringLiteral("C100AA11"));

    // Cut and closed: the partial record is dropped and the link connects again.
    TParkingFaults cut;
    cut.closeMidRecord = 1;
    cut.cutAt = 50;
    first.setFaults(cut);
    first.sendPass(pass(first, QStringLiteral("D200BB22"), 5), cFakeParking::picture(5));
    // Two connections are the first one plus the reconnect. The stream must be open as well, or
    // the next pass could be sent before the new link listens.
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.parkingConnections == 2 && s.streams == 1; }));
    first.sendPass(pass(first, QStringLiteral("E300CC33"), 6), cFakeParking::picture(6));
    ASSERT_TRUE(sink.waitFor([&] { return passes().size() == 2; }));
    // C100AA11 was event 0, so finding E300CC33 at index 1 also proves that the cut D200BB22 never
    // became an event.
    EXPECT_EQ(passes().at(1)->record().number(), QStringLiteral("E300CC33"));
    // The disconnect notification carries no slot.
    bool sawDrop = false;
    for (const PipeEvent* p : pipes())
        sawDrop |= p->slot() == -1;
    EXPECT_TRUE(sawDrop);
}

TEST_F(OnlineLink, RefusedRecorderIsRetriedUntilItAnswers)
{
    TParkingFaults refuse;
    refuse.refuseConnections = -1;
    first.setFaults(refuse);
    OnlineClient* c = client(0, first.address());
    // The refusals last until the faults are reset below. The test is "at least 4" because retries
    // go on between polls and an exact count could be missed.
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.refused >= 4; }));
    first.setFaults({});
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 1; }));
    ASSERT_TRUE(sink.waitFor([&] { return c->isConnected(); }));
    first.sendPass(pass(first, QStringLiteral("F400DD44"), 7), cFakeParking::picture(7));
    ASSERT_TRUE(sink.waitFor([&] { return passes().size() == 1; }));
}

TEST_F(OnlineLink, AddressChangeAndStop)
{
    startSecond();
    OnlineClient* c = client(0, first.address());
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 1; }));
    // The host is changed on a running client, with no stop or start: the link must open the new
    // stream and drop the old one by itself.
    c->setHost(second.address());
    ASSERT_TRUE(second.waitFor([](const auto& s) { return s.streams == 1; }));
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 0; }));
    second.sendPass(pass(second, QStringLiteral("G500EE55"), 8), cFakeParking::picture(8));
    ASSERT_TRUE(sink.waitFor([&] { return passes().size() == 1; }));
    EXPECT_EQ(passes().at(0)->address(), second.address());

    // Stop, as the page releases a device: the run ends, and the disconnect does not revive it.
    c->stop();
    c->setHost(QString());
    ASSERT_TRUE(c->wait(10000));
    EXPECT_FALSE(c->isRunning());
    // The client thread has ended by now, but the recorder notices the closed socket in its own
    // time.
    ASSERT_TRUE(second.waitFor([](const auto& s) { return s.streams == 0; }));

    // Selected again, a new run connects.
    c->setHost(first.address());
    c->start();
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 1; }));

    // A stop right after a start is not lost.
    c->stop();
    ASSERT_TRUE(c->wait(10000));
    // If the starting thread wiped out the stop request, it would keep trying this address, the
    // wait would time out and return false.
    auto quick = std::make_unique<OnlineClient>(&sink);
    quick->setSlot(1);
    quick->setHost(QStringLiteral("127.0.0.9"));
    quick->start();
    quick->stop();
    EXPECT_TRUE(quick->wait(10000));
}

TEST_F(OnlineLink, GarbageRecordsStayInsideThePhotoFolder)
{
    client(0, first.address());
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 1; }));
    TParkingFaults garbage;
    garbage.garbageRecords = 3;
    first.setFaults(garbage);
    // Three sends use up the three garbage records, so the fourth pass below goes out intact.
    for (int i = 0; i < 3; ++i)
        first.sendPass(pass(first, QStringLiteral("H600FF66"), 9), {});
    first.sendPass(pass(first, QStringLiteral("J700GG77"), 10), cFakeParking::picture(10));
    // The intact pass is looked up by its number, not by a count, since the test leaves open how
    // many events the garbage yields.
    ASSERT_TRUE(sink.waitFor([&] {
        for (const OnLineEvent* e : passes())
            if (e->record().number() == QStringLiteral("J700GG77"))
                return true;
        return false;
    }));
    // A garbage file name that carried a path of its own would give a different folder here and
    // fail the comparison.
    for (const OnLineEvent* e : passes())
        EXPECT_EQ(QFileInfo(e->localPhoto()).absolutePath(), settings->onLineTempDirectory() + "/jpegdata");
}

TEST_F(OnlineLink, PhotoRetriesEndWithTheirClient)
{
    OnlineClient* c = client(0, first.address());
    ASSERT_TRUE(first.waitFor([](const auto& s) { return s.streams == 1; }));
    // A photo that never comes: its retry runs until the client goes.
    first.sendPass(pass(first, QStringLiteral("K800HH88"), 11), {});
    // The pass is reported even though its photo is missing, and one loader stays pending, so the
    // client is destroyed in the middle of a retry.
    ASSERT_TRUE(sink.waitFor([&] { return passes().size() == 1 && c->pendingLoaders() == 1; }));
    clients.clear();
    // The count is unchanged: the abandoned retry posted no late event while its client was going
    // away.
    EXPECT_EQ(passes().size(), 1);
}

TEST_F(OnlineLink, SnapshotsOfTheSelectedRecorder)
{
    const QByteArray picture = cFakeParking::picture(9);
    first.putFile(QStringLiteral("/tmp/video0.jpeg"), picture);
    settings->setValue(QStringLiteral("Global/VideoTimeout"), 50);
    VideoClient video(&sink);
    video.setSlot(1);
    video.setHost(first.address());
    video.start();
    auto snapshots = [&] { return sink.all<VideoEvent>(parkingevents::Video); };
    // A second snapshot shows that the thread keeps fetching after one start.
    ASSERT_TRUE(sink.waitFor([&] { return snapshots().size() >= 2; }));
    EXPECT_EQ(snapshots().at(0)->address(), first.address());
    EXPECT_EQ(snapshots().at(0)->slot(), 1);
    EXPECT_EQ(snapshots().at(0)->path(), settings->localVideoFile(1));
    EXPECT_EQ(readAll(settings->localVideoFile(1)), picture);

    // Unreachable from the start: an empty path after the first failed fetch.
    video.setHost(QStringLiteral("127.0.0.9"));
    ASSERT_TRUE(sink.waitFor([&] {
        // One copy of the list serves both checks, so they look at the same event even if another
        // arrives in between. The address is checked too, because events for the previous host may
        // still come in after the change.
        const auto all = snapshots();
        return all.last()->path().isEmpty() && all.last()->address() == QStringLiteral("127.0.0.9");
    }));
    video.stop();
    EXPECT_TRUE(video.wait(10000));
}

namespace {
// The 50 ms sleep keeps the function running long enough for the worker to be destroyed while it
// is still busy.
struct Slow
{
    QString twice(QString s)
    {
        QThread::msleep(50);
        return s + s;
    }
};
} // namespace

// Covers both ways to end a run: destroying the worker in mid-call, and waiting for it to read the
// result. The owner is declared first because both workers call into it and it must outlive them.
TEST(ParkingWorkers, ThreadRunKeepsItsResultAndIsJoined)
{
    Slow owner;
    auto worker =
        std::make_unique<ThreadRun<Slow, QString, QString>>(&owner, &Slow::twice, QStringLiteral("ab"));
    EXPECT_EQ(worker->result(), QString());
    worker->start();
    worker.reset(); // waits for the function to return
    ThreadRun<Slow, QString, QString> done(&owner, &Slow::twice, QStringLiteral("xy"));
    done.start();
    // The result is read only after the join, when "xy" has become "xyxy"; before a start it is an
    // empty string, as checked above.
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done.result(), QStringLiteral("xyxy"));
}
