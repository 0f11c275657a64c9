/*
 * Checks that log lines reach both an in-memory capture, which keeps a limited number of recent
 * lines, and a file under the user's data folder. File output is held back for a while, so tests
 * either call Flush before reading or poll until the lines appear. The tests share one
 * process-wide log: they clear the capture before counting in it, recognise their own lines by
 * their text, and put XDG_DATA_HOME back after changing it.
 */
#include "platform/gantry/debuglog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(DebugLog, LinesGoToTheUserDataFolderAndTheCapture)
{
    cDebugLog::ClearCapture();
    cDebugLog::Write_to_log(QStringLiteral("'CVrc3Parser::onCtrl' in thread 0x1f; kVRC3ChunkRequest"));
    EXPECT_EQ(cDebugLog::Captured(),
              QStringList{QStringLiteral("'CVrc3Parser::onCtrl' in thread 0x1f; kVRC3ChunkRequest")});
    const QString path = cDebugLog::LogFilePath();
    EXPECT_EQ(path, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/Ostrovid/debug.log"));
    // Without this the line could still be held in memory when the file is read.
    cDebugLog::Flush();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Only the end is compared, because the file may hold earlier lines and puts text of its own
    // before the message.
    EXPECT_TRUE(text.endsWith("'CVrc3Parser::onCtrl' in thread 0x1f; kVRC3ChunkRequest\n"))
        << text.toStdString();
    cDebugLog::ClearCapture();
    EXPECT_TRUE(cDebugLog::Captured().isEmpty());
}

TEST(DebugLog, WholeLinesFromManyThreads)
{
    cDebugLog::ClearCapture();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                cDebugLog::Write_to_log(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    for (auto& th : threads)
        th.join();
    // Four threads of 200 lines each give 800, so the capture limit must not fall below that.
    EXPECT_EQ(cDebugLog::Captured().size(), 800);
    cDebugLog::Flush();
    QFile file(cDebugLog::LogFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int ours = 0;
    // A line mixed from two threads would upset the order of the two words or the count. The line
    // written by the first test contains " thread " but not " line ", so it is not counted; the
    // exact total also relies on the file holding no older lines of this form.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains(" thread ") && line.contains(" line ")) {
            ++ours;
            EXPECT_GT(line.indexOf(" line "), line.indexOf(" thread ")) << line.toStdString();
        }
    EXPECT_EQ(ours, 800);
}

// Gives empty text when the file cannot be opened, which the polling loop below treats as not
// written yet.
QByteArray logText()
{
    QFile file(cDebugLog::LogFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines held back in memory still reach the file on their own, in the order written.
TEST(DebugLog, HeldLinesReachTheFileInOrderWithoutAFlush)
{
    cDebugLog::Flush();
    // The clock value sets these lines apart from any left in the file by earlier runs.
    const QByteArray marker =
        QByteArray::number(qint64(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int i = 0; i < 50; ++i)
        cDebugLog::Write_to_log(QStringLiteral("held %1 %2").arg(QString::fromLatin1(marker)).arg(i));
    // Waits for the last of the 50 lines, for ten seconds at most. Calling Flush here would defeat
    // the test, which is about lines arriving unaided.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QByteArray text;
    while (!(text = logText()).contains("held " + marker + " 49\n") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int next = 0;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype at = line.indexOf("held " + marker + " ");
        if (at < 0)
            continue;
        // Skips "held ", the marker and one space, 6 characters plus the marker's length. With
        // marker 123, "held 123 7" has its number at offset 9. Each number must equal the count so
        // far, so a gap, a repeat or a swap fails.
        EXPECT_EQ(line.mid(at + 6 + marker.size()).toInt(), next) << line.toStdString();
        ++next;
    }
    EXPECT_EQ(next, 50);
}

// A change of the data folder sends later lines to the new folder and keeps earlier ones where
// they were written.
TEST(DebugLog, LinesFollowTheDataFolder)
{
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    // Deliberately not flushed: this line may still be held when the folder changes, and must end
    // up in the first file all the same.
    cDebugLog::Write_to_log(QStringLiteral("first folder line"));
    const QString firstPath = cDebugLog::LogFilePath();
    QTemporaryDir secondDir;
    ASSERT_TRUE(secondDir.isValid());
    const QString second = secondDir.path();
    qputenv("XDG_DATA_HOME", second.toUtf8());
    cDebugLog::Write_to_log(QStringLiteral("second folder line"));
    cDebugLog::Flush();
    const QString secondPath = cDebugLog::LogFilePath();
    // Restored before the assertions, since a failing ASSERT leaves the test at once and later
    // tests would otherwise log into the temporary folder.
    qputenv("XDG_DATA_HOME", before);
    ASSERT_NE(firstPath, secondPath);
    QFile first(firstPath), next(secondPath);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(next.open(QIODevice::ReadOnly));
    const QByteArray a = first.readAll(), b = next.readAll();
    EXPECT_TRUE(a.endsWith("first folder line\n")) << a.right(200).toStdString();
    EXPECT_FALSE(a.contains("second folder line"));
    EXPECT_TRUE(b.endsWith("second folder line\n")) << b.toStdString();
    EXPECT_FALSE(b.contains("first folder line"));
}

// A symbolic link planted where the log file goes is not followed, whether it points at a file
// or at nowhere yet; the lines are lost rather than written through it.
TEST(DebugLog, APlantedLinkIsNotFollowed)
{
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    QTemporaryDir data, elsewhere;
    ASSERT_TRUE(data.isValid() && elsewhere.isValid());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString logPath = cDebugLog::LogFilePath();
    ASSERT_TRUE(logPath.startsWith(data.path()));
    // Nothing has been logged to this new folder yet, so the directory for the link has to be made
    // by hand.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(logPath).path()));
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    const QString absent = elsewhere.filePath(QStringLiteral("absent"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched\n");
    }
    // The two targets test different harm: an existing file could be appended to, and a dangling
    // link could have its target created by opening it for writing.
    for (const QString& target : {victim, absent}) {
        SCOPED_TRACE(target.toStdString());
        // Removes the link itself and not what it points at, clearing the place for the second
        // round.
        QFile::remove(logPath);
        ASSERT_TRUE(QFile::link(target, logPath));
        cDebugLog::Write_to_log(QStringLiteral("through the link"));
        cDebugLog::Flush();
        // The link must still be there, so the log has neither written through it nor put a file
        // in its place.
        EXPECT_TRUE(QFileInfo(logPath).isSymLink());
    }
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("untouched\n"));
    EXPECT_FALSE(QFile::exists(absent));
    QFile::remove(logPath);
    // A plain file in its place is written again.
    cDebugLog::Write_to_log(QStringLiteral("after the link"));
    // Shows that the refused lines did not stop logging for good: once the path is free, the file
    // is created and written.
    cDebugLog::Flush();
    EXPECT_TRUE(logText().endsWith("after the link\n"));
    qputenv("XDG_DATA_HOME", before);
}

TEST(DebugLog, CaptureKeepsTheLatestLines)
{
    cDebugLog::ClearCapture();
    for (int i = 0; i < cDebugLog::kCaptureLines + 5; ++i)
        cDebugLog::Write_to_log(QString::number(i));
    // Five lines more than the limit were written, numbered from 0, so 0 to 4 have been pushed out
    // and the oldest left is 5.
    const QStringList lines = cDebugLog::Captured();
    ASSERT_EQ(lines.size(), cDebugLog::kCaptureLines);
    EXPECT_EQ(lines.front(), QStringLiteral("5"));
}

TEST(DebugLog, SpeedCodesReadable)
{
    // The sign gives the direction, so 3 and -3 are the same speed forwards and backwards. Codes 0
    // and 6 have names of their own, and one without a name, such as 99, is shown as its number.
    EXPECT_EQ(cDebugLog::Speed_to_str(3), QStringLiteral("1x"));
    EXPECT_EQ(cDebugLog::Speed_to_str(-3), QStringLiteral("back 1x"));
    EXPECT_EQ(cDebugLog::Speed_to_str(0), QStringLiteral("pause"));
    EXPECT_EQ(cDebugLog::Speed_to_str(6), QStringLiteral("live"));
    EXPECT_EQ(cDebugLog::Speed_to_str(99), QStringLiteral("speed 99"));
}

} // namespace
