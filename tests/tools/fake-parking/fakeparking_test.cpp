// The fake-parking program as tests and the run command use it: its command line, two instances
// on 127.0.0.2 and 127.0.0.3, passes on the parking port, files and datagrams.
#include "apps/parking/link/getfile.h"
#include "apps/parking/records/onlinerecord.h"
#include "apps/parking/settings/parkingsettings.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <memory>

namespace {

// Holds one running fake-parking process and the ports it reported. As the destructor stops the
// process, a test that an ASSERT leaves early does not leave the program running.
struct Instance
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    int parkingPort = 0;
    int filePort = 0;

    ~Instance()
    {
        // The wait gives the program up to 10 seconds to end by itself; a QProcess destroyed while
        // its program still runs kills it.
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(10000);
        }
    }
    // Starts the program and reads its ports from the listening line.
    bool start(const QStringList& args)
    {
        process->start(ovtest::binDir() + "/fake-parking", args);
        if (!process->waitForStarted(10000))
            return false;
        QByteArray out;
        QDeadlineTimer deadline(20000);
        // Output may arrive in parts, so the text is gathered in slices of at most 100 ms until a
        // whole line is there. Matching earlier could cut a port number short.
        while (!out.contains('\n') && !deadline.hasExpired())
            if (process->waitForReadyRead(100))
                out += process->readAllStandardOutput();
        static const QRegularExpression rx(
            QStringLiteral("^listening on (\\S+) parking (\\d+) files (\\d+)"));
        const auto m = rx.match(QString::fromLatin1(out));
        if (!m.hasMatch())
            return false;
        // These are the ports the program really listens on, which the caller can't know when it
        // passed 0 for them.
        parkingPort = m.captured(2).toInt();
        filePort = m.captured(3).toInt();
        return true;
    }
};

// Polls a condition and runs the event loop between tries, so that Qt objects of this thread go on
// working. The condition is tested before the deadline, so one that already holds succeeds
// whatever the timeout.
bool waitFor(const std::function<bool()>& ready, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

} // namespace

TEST(FakeParkingProgram, HelpNamesEveryOption)
{
    const auto r = ovtest::run(QStringLiteral("fake-parking"), {QStringLiteral("--help")});
    ASSERT_EQ(r.exitCode, 0);
    for (const char* option : {"--listen",
                               "--parking-port",
                               "--file-port",
                               "--device-id",
                               "--data-path",
                               "--file",
                               "--pass",
                               "--pass-every",
                               "--passes",
                               "--photo-delay",
                               "--snapshot-every",
                               "--udp",
                               "--udp-port",
                               "--refuse",
                               "--close-mid-record",
                               "--stall-record",
                               "--stall-ms",
                               "--garbage-record",
                               "--odd-datagrams",
                               "--error-answer",
                               "--garbage-answer",
                               "--oversize-answer",
                               "--huge-size",
                               "--stall-answer",
                               "--close-answer",
                               "--cut-at"})
        EXPECT_TRUE(r.out.contains(option)) << option;
    // A value that can't be read, here a cut position that is no number and a listening address
    // that is no address, must end the program with status 2 instead of starting it.
    EXPECT_EQ(ovtest::run(QStringLiteral("fake-parking"), {QStringLiteral("--cut-at"), QStringLiteral("x")})
                  .exitCode,
              2);
    EXPECT_EQ(
        ovtest::run(QStringLiteral("fake-parking"), {QStringLiteral("--listen"), QStringLiteral("nowhere")})
            .exitCode,
        2);
}

TEST(FakeParkingProgram, TwoInstancesServePassesFilesAndDatagrams)
{
    // The receiver is bound before the program starts. Port 0 lets the system choose a free port,
    // which is then passed on as --udp-port, and datagrams sent from then on queue in this socket
    // until the end of the test reads them.
    QUdpSocket display;
    ASSERT_TRUE(display.bind(QHostAddress::LocalHost, 0));
    const QString udpPort = QString::number(display.localPort());

    Instance a;
    ASSERT_TRUE(a.start({"--parking-port", "0", "--file-port", "0", "--device-id", "KARN-A", "--pass",
                         "a123bc77", "--pass-every", "50", "--passes", "0", "--udp", "127.0.0.1",
                         "--udp-port", udpPort, "--odd-datagrams", "1"}));
    // The second instance is told to use the very ports the first one got. Both can hold the same
    // numbers because they listen on different addresses, and the check below shows that the
    // number was used as given.
    Instance b;
    ASSERT_TRUE(
        b.start({"--listen", "127.0.0.3", "--parking-port", QString::number(a.parkingPort), "--file-port",
                 QString::number(a.filePort), "--device-id", "KARN-B", "--snapshot-every", "0"}));
    EXPECT_EQ(b.parkingPort, a.parkingPort);

    Settings* settings = new Settings(QCoreApplication::instance());
    // GetFile is created with an address and a local path but no port. One setting is enough for
    // both instances because they share the file port.
    settings->setFileTransferPort(a.filePort);
    const QString local = ovtest::tempDir() + "/streams.ini";
    // The device id inside the fetched file tells which instance answered. As the port is the same
    // for both, only the address separates them, and a mix-up would show here.
    for (const auto& [address, id] : {std::pair{"127.0.0.2", "KARN-A"}, std::pair{"127.0.0.3", "KARN-B"}}) {
        GetFile get(QLatin1String(address), local);
        ASSERT_TRUE(get.get(QStringLiteral("/etc/streams.ini"))) << get.error().toStdString();
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains(QByteArray("deviceid=") + id)) << address;
    }
    GetFile snapshot(QStringLiteral("127.0.0.2"), local);
    // The first instance was started without --snapshot-every and serves a snapshot; the second
    // was given 0 for it, so the same path must fail there.
    EXPECT_TRUE(snapshot.get(QStringLiteral("/tmp/video0.jpeg")));
    GetFile none(QStringLiteral("127.0.0.3"), local);
    EXPECT_FALSE(none.get(QStringLiteral("/tmp/video0.jpeg"))) << "snapshots off on the second";

    // Passes on the parking port, with their photos on the file port.
    QTcpSocket stream;
    stream.connectToHost(QStringLiteral("127.0.0.2"), quint16(a.parkingPort));
    ASSERT_TRUE(stream.waitForConnected(10000));
    // The short wait lets the socket take in data, which stays in its buffer until a whole record
    // of kSize bytes is there. Reading earlier could hand fromBytes only part of a record.
    ASSERT_TRUE(waitFor([&] {
        stream.waitForReadyRead(10);
        return stream.bytesAvailable() >= OnLineRecord::kSize;
    }));
    // This is the first read on the connection, so the record is expected to begin at the very
    // first byte of the stream.
    const auto record = OnLineRecord::fromBytes(stream.read(OnLineRecord::kSize));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->number(), QStringLiteral("a123bc77"));
    EXPECT_TRUE(record->isValid());
    EXPECT_TRUE(record->photoPath().startsWith(QStringLiteral("/mnt/usb/jpegdata/")));
    GetFile photo(QStringLiteral("127.0.0.2"), local);
    // The path comes from the received record itself, so this ties the two ports together: a photo
    // named on the parking port must be available on the file port.
    EXPECT_TRUE(photo.get(record->photoPath())) << photo.error().toStdString();
    delete settings;

    // Datagrams: one odd pair first, then whole records from the recorder's address.
    QList<int> sizes;
    QString sender;
    // Each try drains all that is waiting and notes the sizes in order of arrival. The buffer is
    // sized from the pending datagram, because a smaller one would cut the datagram and falsify
    // its size.
    ASSERT_TRUE(waitFor([&] {
        while (display.hasPendingDatagrams()) {
            QHostAddress from;
            QByteArray d(display.pendingDatagramSize(), '\0');
            display.readDatagram(d.data(), d.size(), &from);
            sizes << int(d.size());
            sender = from.toString();
        }
        return sizes.size() >= 4;
    }));
    // More than four datagrams may have been drained by now, so only the first four are compared:
    // the odd pair of 100 and 300 bytes asked for with --odd-datagrams 1, then two records of 192
    // bytes.
    EXPECT_EQ(sizes.mid(0, 4), QList<int>({100, 300, 192, 192}));
    EXPECT_EQ(sender, QStringLiteral("127.0.0.2"));
}
