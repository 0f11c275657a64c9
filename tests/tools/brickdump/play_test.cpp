// brickdump's list and play modes against archives made by vrc3gen: the elementary bytes of every
// codec come out exactly as they went in (and ffprobe counts every frame), in whole records, in
// pieces and in VRC archives; damage is skipped; bad sources fail with one line and status 1.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace {

// Makes archives with vrc3gen, plays or lists them with brickdump, and compares the printed lines
// and the extracted elementary bytes with what went in. The tests share one folder below the
// temporary directory; generate() leaves an archive there for later tests to use again, and
// brickdump() adds the plug-in folder to every call. Most checks rest on arithmetic: frames are
// rate times duration, and a recording is divided into chunks of 3 s, each opened by a TagS line
// and closed by a TagF line for a channel.
QString folder()
{
    // The lambda runs on the first call only, so the directory is made once and later calls return
    // the stored path.
    static const QString f = [] {
        const QString d = ovtest::tempDir() + QStringLiteral("/brickdump-play");
        QDir().mkpath(d);
        return d;
    }();
    return f;
}

QString path(const QString& name)
{
    return folder() + QLatin1Char('/') + name;
}

// A file that cannot be opened gives the same empty array as an empty file; a caller for whom that
// matters has to check for it.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs vrc3gen once per output name.
void generate(const QString& name, QStringList args)
{
    // Only the name is looked up, not the arguments, so one name must stand for one set of
    // arguments throughout. The tests that share sample.vrc3 all pass just --sample.
    if (QFile::exists(path(name)))
        return;
    args << path(name);
    const auto r = ovtest::run(QStringLiteral("vrc3gen"), args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

ovtest::RunResult brickdump(QStringList args)
{
    // Prepended in reverse, so the command line begins with --bricks and the folder, followed by
    // the caller's arguments.
    args.prepend(ovtest::brickDir());
    args.prepend(QStringLiteral("--bricks"));
    return ovtest::run(QStringLiteral("brickdump"), args, 60000);
}

// Dropping empty parts removes the one after the final newline, so positions counted from the end
// of the list refer to real lines.
QStringList lines(const QByteArray& out)
{
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Callers end the prefix with a space where the channel number matters: "SCDV ch=3 " does not
// match channel 30.
int countKind(const QStringList& lines, const QString& prefix)
{
    int n = 0;
    for (const QString& l : lines)
        n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

class BrickDumpPlay : public ::testing::Test
{
protected:
    // A skip in SetUp keeps the test body from running, so the tests need no check of their own.
    void SetUp() override
    {
        if (!ovtest::haveTool(QStringLiteral("ffmpeg")))
            GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    }
};

struct TCodecCase
{
    const char* codec;  // vrc3gen's name
    const char* format; // ffprobe's demuxer
    // Split at single spaces, so no option value may contain one; an empty string means no further
    // options.
    const char* extra;  // more vrc3gen options
    // Also the stem of the case's file names. It must differ between cases, or generate() would
    // take another case's archive.
    const char* name;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const TCodecCase& c, std::ostream* os)
{
    *os << c.name;
}

class ElementaryStream : public BrickDumpPlay, public ::testing::WithParamInterface<TCodecCase>
{
};

TEST_P(ElementaryStream, IsExactlyTheRecordedFrames)
{
    const TCodecCase c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    const QString dump = path(name + QStringLiteral("-es"));
    QDir().mkpath(dump);
    // Channel 3 at 10 frames a second for 6000 ms gives the 60 frames expected below. The sound on
    // channel 16 is there so that --channel has something to leave out.
    QStringList args{
        QStringLiteral("--video"),    QStringLiteral("3:%1:160x120:10").arg(QLatin1String(c.codec)),
        QStringLiteral("--sound"),    QStringLiteral("16:ima"),
        QStringLiteral("--duration"), QStringLiteral("6000"),
        QStringLiteral("--dump-es"),  dump};
    // Splitting an empty string would yield one empty argument, hence the test.
    if (*c.extra)
        args << QString::fromLatin1(c.extra).split(QLatin1Char(' '));
    generate(name + QStringLiteral(".vrc3"), args);

    const QString out = path(name + QStringLiteral(".out"));
    const auto r = brickdump({QStringLiteral("--channel"), QStringLiteral("3"), QStringLiteral("--es"), out,
                              path(name + QStringLiteral(".vrc3"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray recorded = readAll(dump + QStringLiteral("/3.es"));
    // Without this, two unreadable files would both read as empty and compare equal.
    ASSERT_FALSE(recorded.isEmpty());
    // Compared inside EXPECT_TRUE so that a failure does not print both streams.
    EXPECT_TRUE(readAll(out) == recorded) << "the elementary bytes differ";
    const int frames = countKind(lines(r.out), QStringLiteral("SCDV ch=3 "));
    // The cases with --piece expect 60 as well: a frame stored in pieces must come out as one
    // line.
    EXPECT_EQ(frames, 60);

    // ffprobe is optional; without it the test ends here, with the byte comparison done.
    if (!ovtest::haveTool(QStringLiteral("ffprobe")))
        return;
    // An elementary stream has no container to describe it, so -f names the demuxer. -count_frames
    // decodes the stream, and csv=p=0 leaves the bare number as output.
    const auto probe = ovtest::run(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
         QStringLiteral("-f"), QString::fromLatin1(c.format), out});
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    EXPECT_EQ(probe.out.trimmed().toInt(), frames);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ElementaryStream,
    ::testing::Values(TCodecCase{"mpeg4", "m4v", "", "mpeg4"}, TCodecCase{"mjpeg", "mjpeg", "", "mjpeg"},
                      TCodecCase{"h264", "h264", "", "h264"},
                      TCodecCase{"mpeg4", "m4v", "--piece 300", "mpeg4-pieces"},
                      TCodecCase{"h264", "h264", "--piece 257", "h264-pieces"},
                      TCodecCase{"mjpeg", "mjpeg", "--format vrc", "mjpeg-vrc"},
                      TCodecCase{"h264", "h264", "--format vrc --piece 400", "h264-vrc-pieces"},
                      TCodecCase{"mpeg4", "m4v", "--archive-headers --index-items 5",
                                 "mpeg4-archive-headers"}));

TEST_F(BrickDumpPlay, ListShowsTheHeaderChannelsAndTheRange)
{
    generate(QStringLiteral("sample.vrc3"), {QStringLiteral("--sample")});
    const auto r = brickdump({QStringLiteral("--list"), path(QStringLiteral("sample.vrc3"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The range ends at the start of the last chunk, not at the end of the recording: 30 s in
    // chunks of 3 s puts the tenth at 27000 ms.
    EXPECT_EQ(lines(r.out), (QStringList{QStringLiteral("channel 0 type 1 codec H264 name Camera 0"),
                                         QStringLiteral("channel 1 type 1 codec mp4v name Camera 1"),
                                         QStringLiteral("channel 2 type 1 codec mjpe name Camera 2"),
                                         QStringLiteral("channel 16 type 2 codec ima1 name Sound 16"),
                                         QStringLiteral("channel 128 type 4 codec - name Text 128"),
                                         QStringLiteral("channel 250 type 4 codec - name Events"),
                                         QStringLiteral("channel 252 type 16 codec - name Data 252"),
                                         QStringLiteral("channel 253 type 4 codec - name GPS"),
                                         QStringLiteral("range 1700000000000 1700000027000")}));
}

TEST_F(BrickDumpPlay, SamplePlaysEveryChannelChunkByChunk)
{
    generate(QStringLiteral("sample.vrc3"), {QStringLiteral("--sample")});
    const auto r = brickdump({path(QStringLiteral("sample.vrc3"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList all = lines(r.out);
    const QRegularExpression form(QStringLiteral("^(\\S{4}) ch=(\\d+) t=(\\d+) len=(\\d+)$"));
    QMap<QString, int> counts;
    for (const QString& l : all) {
        const auto m = form.match(l);
        // Every line must have this form, so a stray message on standard output fails the test.
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        // The key is the kind and the channel, such as "SCDV 0".
        ++counts[m.captured(1) + QLatin1Char(' ') + m.captured(2)];
    }
    // 30 s: 10 chunks; cameras at 12, 12 and 5 fps, sound in 100 ms blocks, a text, GPS and data
    // record each second, three events.
    EXPECT_EQ(counts.value(QStringLiteral("SCDV 0")), 360);
    EXPECT_EQ(counts.value(QStringLiteral("SCDV 1")), 360);
    EXPECT_EQ(counts.value(QStringLiteral("SCDV 2")), 150);
    EXPECT_EQ(counts.value(QStringLiteral("SCDA 16")), 300);
    EXPECT_EQ(counts.value(QStringLiteral("ETxt 128")), 30);
    EXPECT_EQ(counts.value(QStringLiteral("ETxt 253")), 30);
    EXPECT_EQ(counts.value(QStringLiteral("ETxt 250")), 3);
    EXPECT_EQ(counts.value(QStringLiteral("BRaw 252")), 30);
    // Each channel has its tags in all 10 chunks, even channel 250, whose three events cannot fill
    // them.
    for (const char* ch : {"0", "1", "2", "16", "128", "250", "252", "253"}) {
        EXPECT_EQ(counts.value(QStringLiteral("TagS ") + ch), 10) << ch;
        EXPECT_EQ(counts.value(QStringLiteral("TagF ") + ch), 10) << ch;
    }
}

TEST_F(BrickDumpPlay, FromAndToSelectTheChunksThatHoldThem)
{
    generate(QStringLiteral("sample.vrc3"), {QStringLiteral("--sample")});
    // 4000 lies inside the chunk from 3000 to 5999, and 8999 is the last millisecond of the one
    // from 6000, so exactly two chunks are selected.
    const auto r = brickdump({QStringLiteral("--channel"), QStringLiteral("2"), QStringLiteral("--from"),
                              QStringLiteral("1700000004000"), QStringLiteral("--to"),
                              QStringLiteral("1700000008999"), path(QStringLiteral("sample.vrc3"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList all = lines(r.out);
    QStringList starts;
    for (const QString& l : all)
        if (l.startsWith(QStringLiteral("TagS")))
            starts << l.section(QLatin1Char(' '), 2, 2);
    EXPECT_EQ(starts, (QStringList{QStringLiteral("t=1700000003000"), QStringLiteral("t=1700000006000")}));
    // Whole chunks are played, not cut to the range: 2 chunks of 3 s at 5 frames a second are 30
    // frames, including those before 4000.
    EXPECT_EQ(countKind(all, QStringLiteral("SCDV ch=2 ")), 30);
}

TEST_F(BrickDumpPlay, GarbageAndACutTailLoseOnlyTheCutFrame)
{
    const QStringList common{QStringLiteral("--video"),    QStringLiteral("0:h264:160x120:10"),
                             QStringLiteral("--duration"), QStringLiteral("6000"),
                             QStringLiteral("--garbage"),  QStringLiteral("41")};
    generate(QStringLiteral("garbage.vrc3"), common);
    generate(QStringLiteral("garbage-cut.vrc3"),
             QStringList(common) << QStringLiteral("--truncate") << QStringLiteral("100"));
    generate(QStringLiteral("garbage-overrun.vrc3"), QStringList(common) << QStringLiteral("--overrun"));
    const auto whole = brickdump(
        {QStringLiteral("--es"), path(QStringLiteral("whole.es")), path(QStringLiteral("garbage.vrc3"))});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    const QStringList wholeLines = lines(whole.out);
    ASSERT_EQ(countKind(wholeLines, QStringLiteral("SCDV")), 60);

    const auto cut = brickdump(
        {QStringLiteral("--es"), path(QStringLiteral("cut.es")), path(QStringLiteral("garbage-cut.vrc3"))});
    ASSERT_EQ(cut.exitCode, 0) << cut.err.toStdString();
    QStringList expected = wholeLines;
    expected.removeAt(expected.size() - 2); // the last frame, before the last finish tag
    EXPECT_EQ(lines(cut.out), expected);
    const QByteArray wholeEs = readAll(path(QStringLiteral("whole.es")));
    const QByteArray cutEs = readAll(path(QStringLiteral("cut.es")));
    // Shorter, and a prefix of the whole stream: the cut frame leaves no partial bytes behind, and
    // nothing before it changes.
    EXPECT_LT(cutEs.size(), wholeEs.size());
    EXPECT_TRUE(wholeEs.startsWith(cutEs));

    const auto overrun = brickdump({path(QStringLiteral("garbage-overrun.vrc3"))});
    ASSERT_EQ(overrun.exitCode, 0) << overrun.err.toStdString();
    // All lines must match, times and lengths included, so no frame is lost here.
    EXPECT_EQ(lines(overrun.out), wholeLines);
}

TEST_F(BrickDumpPlay, SourcesThatCannotBeReadFailWithOneLine)
{
    QFile junk(path(QStringLiteral("junk.vrc3")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file exists and opens, but holds one repeated byte and so no archive data.
    junk.write(QByteArray(5000, '\x3C'));
    junk.close();
    QDir().mkpath(path(QStringLiteral("empty-folder")));
    for (const QStringList& args :
         {QStringList{path(QStringLiteral("missing.vrc3"))}, QStringList{path(QStringLiteral("junk.vrc3"))},
          QStringList{QStringLiteral("--list"), path(QStringLiteral("junk.vrc3"))},
          QStringList{path(QStringLiteral("empty-folder"))}, QStringList{QStringLiteral("disk:abc")},
          QStringList{QStringLiteral("net:user:pw@127.0.0.2")}}) {
        const auto r = brickdump(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_FALSE(r.timedOut);
        // Failure must come before anything is printed, so a reader of standard output never sees
        // a partial listing.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("brickdump: ")) << r.err.toStdString();
    }
    // Usage errors give status 2 although "x" does not exist, which would give 1: the arguments
    // are checked before the source is opened.
    for (const QStringList& args :
         {QStringList{QStringLiteral("--channel"), QStringLiteral("300"), QStringLiteral("x")},
          QStringList{QStringLiteral("--from"), QStringLiteral("soon"), QStringLiteral("x")},
          QStringList{QStringLiteral("--list"), QStringLiteral("--channel"), QStringLiteral("1"),
                      QStringLiteral("x")},
          QStringList{QStringLiteral("a"), QStringLiteral("b")}}) {
        EXPECT_EQ(brickdump(args).exitCode, 2) << args.join(' ').toStdString();
    }
}

TEST_F(BrickDumpPlay, FolderPlaysItsFilesInTimeOrder)
{
    const QString dir = path(QStringLiteral("folder"));
    QDir().mkpath(dir);
    const QStringList video{QStringLiteral("--video"), QStringLiteral("0:mjpeg:96x64:4"),
                            QStringLiteral("--duration"), QStringLiteral("3000")};
    // The names run against the times: b.vrc3 starts 9 s before a.vrc3, so playing in name order
    // would fail the checks on the first and last chunk.
    generate(QStringLiteral("folder/b.vrc3"),
             QStringList(video) << QStringLiteral("--start") << QStringLiteral("1700000000"));
    generate(QStringLiteral("folder/a.vrc3"),
             QStringList(video) << QStringLiteral("--start") << QStringLiteral("1700000009"));
    const auto list = brickdump({QStringLiteral("--list"), dir});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The second file's only chunk starts at 9000, and the range ends with that start.
    EXPECT_TRUE(list.out.endsWith("range 1700000000000 1700000009000\n")) << list.out.toStdString();
    const auto r = brickdump({dir});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList starts;
    for (const QString& l : lines(r.out))
        if (l.startsWith(QStringLiteral("TagS")))
            starts << l.section(QLatin1Char(' '), 2, 2);
    // The gap between the files is crossed with empty chunks.
    EXPECT_EQ(starts.first(), QStringLiteral("t=1700000000000"));
    EXPECT_EQ(starts.last(), QStringLiteral("t=1700000009000"));
    // Two files of 3 s at 4 frames a second give 24; the chunks in the gap add none.
    EXPECT_EQ(countKind(lines(r.out), QStringLiteral("SCDV")), 24);
}

} // namespace
