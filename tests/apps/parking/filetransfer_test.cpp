// The file-transfer client against the simulated parking recorder: sizes, refusals, stalls,
// cut and oversize answers, uploads, and the recorder identifier.
#include "tests/apps/parking/parkingfixture.h"

#include "apps/parking/link/deviceid.h"
#include "apps/parking/link/getfile.h"
#include "apps/parking/link/parkingcommand.h"
#include "tests/support/testenv.h"

#include <QFile>

namespace {

// Test bytes that differ from block to block. Since i * 7 alone repeats every 256 bytes, i / 251
// shifts the pattern: byte 0 is 0, but byte 1024, the first of the second block, is 4. A lost,
// repeated or swapped block therefore shows up in the comparison.
QByteArray content(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// The marker text keeps a file that cannot be opened apart from an empty one, which matters for
// the transfer of size 0.
QByteArray readAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FileTransfer : public ParkingNet
{
protected:
    QString local(const char* name) const { return ovtest::tempDir() + "/" + name; }
};

} // namespace

TEST_F(FileTransfer, DownloadsWholeBlocksAndRemainders)
{
    // The sizes sit around the 1024-byte block: nothing, less than a block, exactly one, one with
    // a rest of 476, three full ones, and 195 blocks with a rest of 320.
    for (int size : {0, 1, 1023, 1024, 1500, 3 * 1024, 200000}) {
        const QString path = QStringLiteral("/mnt/usb/f%1").arg(size);
        first.putFile(path, content(size));
        GetFile get(first.address(), local("down.bin"));
        ASSERT_TRUE(get.get(path)) << size << " " << get.error().toStdString();
        EXPECT_EQ(readAll(local("down.bin")), content(size)) << size;
    }
}

TEST_F(FileTransfer, DownloadFailures)
{
    struct Case
    {
        const char* name;
        TParkingFaults faults;
        const char* error; // null: any error text
    };
    // Builds a fault set with a single counter at 1, chosen by member pointer. Each counter says
    // how many answers are spoiled, so one is enough for the one transfer of a case.
    auto f = [](int TParkingFaults::*field) {
        TParkingFaults x;
        x.*field = 1;
        return x;
    };
    const Case cases[] = {
        {"error answer", f(&TParkingFaults::errorAnswers), "Can't download proper data"},
        {"missing file", TParkingFaults{}, "Can't download proper data"},
        {"garbage answer", f(&TParkingFaults::garbageAnswers), "Can't download proper data"},
        {"oversize answer", f(&TParkingFaults::oversizeAnswers), "Can't download proper data"},
        {"huge size", f(&TParkingFaults::hugeSizeAnswers), "Can't download proper data"},
        {"stall", f(&TParkingFaults::stallAnswers), "Timeout when reading file from karn"},
        {"close mid-data", f(&TParkingFaults::closeAnswers), nullptr},
        {"refused", f(&TParkingFaults::refuseConnections), nullptr},
    };
    first.putFile(QStringLiteral("/x"), content(5000));
    for (const Case& c : cases) {
        // Sets the whole fault set anew, so a fault that an earlier case did not use up cannot
        // reach this one.
        first.setFaults(c.faults);
        GetFile get(first.address(), local("fail.bin"));
        // The stall case has to wait this limit out, so it decides how long the test takes.
        get.setTimeout(2000);
        // The case is recognised by its name in the table; renaming it there without changing this
        // text would make it ask for /x, which exists.
        const QString path = QString::fromLatin1(c.name) == QLatin1String("missing file")
                                 ? QStringLiteral("/none")
                                 : QStringLiteral("/x");
        EXPECT_FALSE(get.get(path)) << c.name;
        if (c.error)
            EXPECT_EQ(get.error(), QString::fromLatin1(c.error)) << c.name;
        else
            EXPECT_FALSE(get.error().isEmpty()) << c.name;
    }
    // After the faults the same transfer works.
    first.setFaults({});
    GetFile get(first.address(), local("ok.bin"));
    EXPECT_TRUE(get.get(QStringLiteral("/x")));
}

TEST_F(FileTransfer, ConnectionFailuresAndLocalFileErrors)
{
    // Nobody listens on 127.0.0.9 at these ports.
    GetFile nobody(QStringLiteral("127.0.0.9"), local("n.bin"));
    nobody.setTimeout(2000);
    // The same object then tries an upload. Only the download's text is fixed here; for the upload
    // any text will do.
    EXPECT_FALSE(nobody.get(QStringLiteral("/x")));
    EXPECT_EQ(nobody.error(), QStringLiteral("Connection timeout"));
    EXPECT_FALSE(nobody.put(QStringLiteral("/x")));
    EXPECT_FALSE(nobody.error().isEmpty());

    first.putFile(QStringLiteral("/x"), content(10));
    // The folder is not created, so the local file can be opened neither for writing by get() nor
    // for reading by put(). In both directions the error must begin with the local path.
    const QString badLocal = ovtest::tempDir() + "/no-such-folder/x.bin";
    GetFile get(first.address(), badLocal);
    EXPECT_FALSE(get.get(QStringLiteral("/x")));
    EXPECT_TRUE(get.error().startsWith(badLocal + ": ")) << get.error().toStdString();
    EXPECT_FALSE(get.put(QStringLiteral("/x")));
    EXPECT_TRUE(get.error().startsWith(badLocal + ": ")) << get.error().toStdString();
}

TEST_F(FileTransfer, PathsFromRecordsCannotAddRequests)
{
    first.putFile(QStringLiteral("/x"), content(10));
    // A line break inside a path would end the request line and let the rest pass as a second
    // request. An empty path is refused in the same way.
    for (const char* path : {"/x\r\nPUT_IMMEDIATE_FILE:/etc/x,0", "/x\nGET_IMMEDIATE_FILE:/etc/shadow", ""}) {
        GetFile transfer(first.address(), local("p.bin"));
        EXPECT_FALSE(transfer.get(QLatin1String(path))) << path;
        EXPECT_EQ(transfer.error(), QStringLiteral("Invalid file name"));
        EXPECT_FALSE(transfer.put(QLatin1String(path))) << path;
    }
    // Checked after all six attempts: the recorder saw no file connection, so the names were
    // refused before anything was sent.
    EXPECT_EQ(first.stats().fileConnections, 0);
}

TEST_F(FileTransfer, Uploads)
{
    // Counts finished uploads. All sizes go to the same remote name, so only the length of the
    // recorder's list tells that the newest one has arrived.
    int done = 0;
    for (int size : {0, 116, 1024, 116 * 999}) {
        QFile f(local("up.tpa"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content(size));
        // Closing writes out what QFile still buffers; the client opens the file by name and would
        // otherwise read less than was written.
        f.close();
        GetFile put(first.address(), local("up.tpa"));
        ASSERT_TRUE(put.put(QStringLiteral("/mnt/usb/accessbase.tpa"))) << size << put.error().toStdString();
        ++done;
        // A successful put() says only that the bytes were sent, since the protocol has no
        // acknowledgement. The recorder needs its own time to store them, so the content is
        // compared after this wait.
        ASSERT_TRUE(first.waitFor([&](const auto& s) { return s.puts.size() == done; })) << size;
        EXPECT_EQ(first.file(QStringLiteral("/mnt/usb/accessbase.tpa")), content(size)) << size;
    }
}

TEST_F(FileTransfer, UploadRefusedOrCutIsAFailure)
{
    // More than the loopback buffers take, so the recorder's close meets the upload under way
    // (the protocol has no acknowledgement to tell a cut after the last byte).
    QFile f(local("up.tpa"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content(32 << 20));
    f.close();

    TParkingFaults refuse;
    refuse.errorAnswers = 1;
    first.setFaults(refuse);
    GetFile put(first.address(), local("up.tpa"));
    EXPECT_FALSE(put.put(QStringLiteral("/t/a.tpa")));
    // The recorder's own refusal text is handed on to the caller.
    EXPECT_EQ(put.error(), QStringLiteral("Error: upload refused by fault switch"));

    TParkingFaults cut;
    cut.closeAnswers = 1;
    first.setFaults(cut);
    EXPECT_FALSE(put.put(QStringLiteral("/t/a.tpa")));
    EXPECT_FALSE(put.error().isEmpty());
    // An upload cut half-way must not leave a partial file under the remote name.
    EXPECT_FALSE(first.file(QStringLiteral("/t/a.tpa")).has_value());
}

TEST_F(FileTransfer, DeviceId)
{
    // Only the total time is set; the pause keeps its default. The first read needs no retry, as
    // no fault is active yet.
    DeviceIdRetry once;
    once.totalMs = 2000;
    EXPECT_EQ(readDeviceId(first.address(), QStringLiteral("Not defined"), once), QStringLiteral("KARN-A"));
    // Two refusals, then the file: the retries find it.
    TParkingFaults faults;
    faults.errorAnswers = 2;
    first.setFaults(faults);
    DeviceIdRetry retry;
    retry.totalMs = 10000;
    retry.pauseMs = 10;
    EXPECT_EQ(readDeviceId(first.address(), QStringLiteral("Not defined"), retry), QStringLiteral("KARN-A"));
    // An identifier with a comma comes back whole.
    first.putFile(QStringLiteral("/etc/streams.ini"), "[common]\ndeviceid=Gate 3, north\n");
    EXPECT_EQ(readDeviceId(first.address(), QStringLiteral("Not defined"), once),
              QStringLiteral("Gate 3, north"));
    // Unreachable: the caller's fall-back.
    DeviceIdRetry brief;
    brief.totalMs = 100;
    EXPECT_EQ(readDeviceId(QStringLiteral("127.0.0.9"), QStringLiteral("Not defined"), brief),
              QStringLiteral("Not defined"));
}

TEST_F(FileTransfer, OneByteCommands)
{
    QString error;
    ASSERT_TRUE(parkingcommand::send(first.address(), parkingcommand::kOpenBarrier, &error))
        << error.toStdString();
    ASSERT_TRUE(parkingcommand::send(first.address(), parkingcommand::kReloadAccessBase, &error));
    // send() returns without knowing whether the recorder has handled the byte, so the counters
    // are waited for and not read at once.
    EXPECT_TRUE(first.waitFor([](const auto& s) { return s.barrierOpens == 1 && s.accessReloads == 1; }));
    EXPECT_FALSE(
        parkingcommand::send(QStringLiteral("127.0.0.9"), parkingcommand::kOpenBarrier, &error, 500));
    EXPECT_FALSE(error.isEmpty());
}
