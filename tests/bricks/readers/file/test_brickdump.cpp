// brickdump playing a folder of generated archives through the file reader: several files, a gap
// between files, a gap inside a file and a truncated file. Every intact record comes out once, in
// time order; the second run opens the folder from the cache files with a few reads per file.
#include "tests/bricks/readers/file/readerfixture.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kStart = 1700000000;

using fixture::TCounts;

QString debugLog()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Ostrovid/debug.log";
}

TEST(BrickdumpFolder, PlaysEveryIntactRecordInOrderAndOpensFromTheCacheNextTime)
{
    const QString dir = ovtest::tempDir() + "/recordings";
    QDir().mkpath(dir);
    const auto gen = [&](const QString& name, uint32_t start, int ms, const QStringList& more) {
        const QString out = dir + "/" + name;
        EXPECT_TRUE(fixture::generate(
            out, QStringList{"--start", QString::number(start), "--duration", QString::number(ms)} + more));
        return out;
    };
    // brickdump plays the channels of the first recording's header: every file has them all.
    const QStringList side{"--sound", "16:ima", "--text", "128:Stop %1", "--binary", "252"};
    QStringList files{
        gen("a.vrc3", kStart, 9000, side + QStringList{"--event", "250:4500:Door open"}),
        gen("b.vrc3", kStart + 60, 6000, {"--sound", "16:pcm", "--text", "128:T", "--binary", "252"}),
        gen("c.vrc3", kStart + 120, 9000, side + QStringList{"--truncate", "300"})};
    const QString d1 = gen("d1.part", kStart + 200, 6000, side);
    const QString d2 = gen("d2.part", kStart + 230, 6000, side);
    ASSERT_TRUE(fixture::writeAll(dir + "/d.vrc3", fixture::readAll(d1) + fixture::readAll(d2)));
    files << dir + "/d.vrc3";

    const TCounts expected = fixture::recordCounts(files);

    const auto first = ovtest::run("brickdump", {"--bricks", ovtest::brickDir(), dir}, 120000);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(fixture::playedCounts(first.out), expected);
    for (const QString& f : files)
        EXPECT_TRUE(QFile::exists(f.chopped(4) + "id3")) << f.toStdString();

    QFile::remove(debugLog());
    const auto second = ovtest::run("brickdump", {"--bricks", ovtest::brickDir(), dir}, 120000);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, first.out);
    const QString log = QString::fromUtf8(fixture::readAll(debugLog()));
    const QRegularExpression opened("OpenPath.*opened '.*recordings', entries 4, archive reads (\\d+)");
    int opens = 0;
    for (auto it = opened.globalMatch(log); it.hasNext();) {
        ++opens;
        EXPECT_LE(it.next().captured(1).toInt(), 2 * files.size());
    }
    EXPECT_GE(opens, 1);
    EXPECT_FALSE(log.contains("kStreamTagFinish")) << "the second run indexed a file";
}

} // namespace
