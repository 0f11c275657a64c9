// brickdump plays a networked recorder: the frames of a camera served by the simulated recorder
// come out of the reader, parser and stream plug-ins exactly as the generator recorded them.
#include "tools/fake-recorder/recorderhost.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

namespace {

// A file that can't be opened reads as empty, just like an empty one. Two missing files would
// therefore compare as equal, which is why the caller first checks that the reference holds
// something.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BrickDumpNet, FramesEqualTheArchiveServed)
{
    const QString dir = ovtest::tempDir();
    const QString dump = dir + "/es";
    QDir().mkpath(dump);
    // One run makes both sides of the comparison: the archive to be served and, through --dump-es,
    // the bare bytes of each camera in a file named after its channel.
    const QStringList gen{"--video",      "0:h264:160x120:10", "--video", "1:mpeg4:160x120:10", "--sound",
                          "16:ima",       "--duration",        "9000",    "--dump-es",          dump,
                          dir + "/a.vrc3"};
    const ovtest::RunResult made = ovtest::run("vrc3gen", gen);
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();

    cFakeRecorderHost host;
    cFakeRecorder::TConfig c;
    // Port 0 takes any free port, so endpoint() must be asked after start().
    c.port = 0;
    c.archives = {dir + "/a.vrc3"};
    // The recorder is given the digest of the password, while the source text below carries the
    // password itself.
    c.digest = passwordDigest("secret");
    ASSERT_TRUE(host.start(c));
    const QString source = "net:admin:secret@" + host.endpoint();

    for (int channel : {0, 1}) {
        const QString out = dir + QStringLiteral("/%1.out").arg(channel);
        const ovtest::RunResult r =
            ovtest::run("brickdump", {"--channel", QString::number(channel), "--es", out, source}, 60000);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QByteArray recorded = readAll(dump + QStringLiteral("/%1.es").arg(channel));
        ASSERT_FALSE(recorded.isEmpty());
        EXPECT_TRUE(readAll(out) == recorded) << "channel " << channel << ": the elementary bytes differ";
        // 10 frames a second for 9000 ms make 90 frames. The space after the number keeps a search
        // for channel 1 from matching channel 16 as well.
        EXPECT_EQ(r.out.count("SCDV ch=" + QByteArray::number(channel) + " "), 90);
    }

    const ovtest::RunResult list = ovtest::run("brickdump", {"--list", source});
    ASSERT_EQ(list.exitCode, 0) << list.err.constData();
    EXPECT_TRUE(list.out.contains("channel 0 type 1 codec H264"));
    EXPECT_TRUE(list.out.contains("channel 16 type 2 codec ima1"));

    // Status 1 stands for a play that failed, here at the login; the table below expects status 2
    // when there is no password to try at all.
    const ovtest::RunResult refused = ovtest::run("brickdump", {"net:admin:wrong@" + host.endpoint()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Access denied")) << refused.err.constData();
    // The error names the recorder but not the password typed for it.
    EXPECT_TRUE(refused.err.contains("net:admin:***@")) << refused.err.constData();
    EXPECT_FALSE(refused.err.contains("wrong")) << refused.err.constData();

    // A source without a password takes it from the environment or standard input, so that it
    // never shows in the process list.
    const QString bare = "net:admin@" + host.endpoint();
    // Each row pairs the environment variable with the text on standard input. The rows fix that
    // the variable wins over the input, that a line end of either kind is not part of the
    // password, and that the last line may lack one.
    const struct
    {
        const char* variable; // null: not set
        QByteArray input;
        int exitCode;
        const char* says;
    } cases[] = {
        {"secret", {}, 0, ""},
        {"secret", "wrong\n", 0, ""}, // the variable comes first
        {nullptr, "secret\n", 0, ""},
        {nullptr, "secret\r\n", 0, ""},
        {nullptr, "secret", 0, ""},
        {"wrong", {}, 1, "Access denied"},
        {nullptr, "wrong\n", 1, "Access denied"},
        {nullptr, {}, 2, "BRICKDUMP_PASSWORD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " / " + c.input.toStdString());
        // The variable is set in the test's own environment for the started program to inherit. It
        // is cleared when a row doesn't want it and again after the run, or a value left over from
        // the caller or an earlier row would decide the result.
        if (c.variable)
            qputenv("BRICKDUMP_PASSWORD", c.variable);
        else
            qunsetenv("BRICKDUMP_PASSWORD");
        const ovtest::RunResult r = ovtest::run("brickdump", {"--list", bare}, 60000, c.input);
        qunsetenv("BRICKDUMP_PASSWORD");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        if (c.exitCode == 0)
            EXPECT_TRUE(r.out.contains("channel 0 type 1 codec H264")) << r.out.constData();
        // Neither password may appear in the messages, the accepted one no more than the refused
        // one.
        EXPECT_FALSE(r.err.contains("wrong") || r.err.contains("secret")) << r.err.constData();
    }
    const ovtest::RunResult help = ovtest::run("brickdump", {"--help"});
    EXPECT_TRUE(help.out.contains("BRICKDUMP_PASSWORD")) << help.out.constData();
}

// A recorder that misbehaves in one protocol phase: brickdump ends with status 1 and says what
// happened, instead of waiting for ever or reporting success.
TEST(BrickDumpNet, AHostileRecorderEndsThePlayWithTheReason)
{
    const QString dir = ovtest::tempDir();
    // The archive holds just a text channel, which is enough here because the faults lie in the
    // recorder's answers and not in what is recorded.
    const ovtest::RunResult made =
        ovtest::run("vrc3gen", {"--text", "128:t%1", "--duration", "9000", dir + "/hostile.vrc3"});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const struct
    {
        const char* name;
        // Each row changes only its own switches in a fresh configuration, and does so before the
        // host starts with it.
        std::function<void(TRecorderFaults&)> fault;
        QStringList args;
        const char* says;
    } cases[] = {
        {"an archive answer closed half-way",
         [](TRecorderFaults& f) { f.closeAnswers = -1; },
         {"--timeout", "4000"},
         "closed the connection during its answer to GET_"},
        {"an archive answer without end",
         [](TRecorderFaults& f) { f.endlessAnswers = -1; },
         {"--timeout", "4000"},
         "is too long: over 64 MiB"},
        {"bytes nobody asked for after \"not ready\"",
         [](TRecorderFaults& f) {
             // The two switches belong together: the recorder must first report that it is not
             // ready, and the unasked bytes then follow that report.
             f.indexedPercent = 50;
             f.floodNotReady = true;
         },
         {"--list"},
         "bytes that nothing asked for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row keeps the faults and connections of one row out of the next.
        cFakeRecorderHost host;
        cFakeRecorder::TConfig config;
        config.port = 0;
        config.archives = {dir + "/hostile.vrc3"};
        c.fault(config.faults);
        ASSERT_TRUE(host.start(config));
        // The limit of 120 seconds lies far above the 4 seconds given with --timeout, so running
        // into it means that brickdump hung.
        const ovtest::RunResult r =
            ovtest::run("brickdump", c.args + QStringList{"net:admin:admin@" + host.endpoint()}, 120000);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
    }
}

} // namespace
