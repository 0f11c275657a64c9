#include "gantry/debuglog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>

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
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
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
    EXPECT_EQ(cDebugLog::Captured().size(), 800);
    QFile file(cDebugLog::LogFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int ours = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains(" thread ") && line.contains(" line ")) {
            ++ours;
            EXPECT_GT(line.indexOf(" line "), line.indexOf(" thread ")) << line.toStdString();
        }
    EXPECT_EQ(ours, 800);
}

TEST(DebugLog, CaptureKeepsTheLatestLines)
{
    cDebugLog::ClearCapture();
    for (int i = 0; i < cDebugLog::kCaptureLines + 5; ++i)
        cDebugLog::Write_to_log(QString::number(i));
    const QStringList lines = cDebugLog::Captured();
    ASSERT_EQ(lines.size(), cDebugLog::kCaptureLines);
    EXPECT_EQ(lines.front(), QStringLiteral("5"));
}

TEST(DebugLog, SpeedCodesReadable)
{
    EXPECT_EQ(cDebugLog::Speed_to_str(3), QStringLiteral("1x"));
    EXPECT_EQ(cDebugLog::Speed_to_str(-3), QStringLiteral("back 1x"));
    EXPECT_EQ(cDebugLog::Speed_to_str(0), QStringLiteral("pause"));
    EXPECT_EQ(cDebugLog::Speed_to_str(6), QStringLiteral("live"));
    EXPECT_EQ(cDebugLog::Speed_to_str(99), QStringLiteral("speed 99"));
}

} // namespace
