// The test main promises every test a pinned zone and private user folders; check it keeps that.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

TEST(TestEnvironment, UserFoldersArePrivateAndZoneIsPinned)
{
    const QString tmp = QString::fromLocal8Bit(qgetenv("OV_TEST_TMP"));
    ASSERT_FALSE(tmp.isEmpty());
    for (auto loc : {QStandardPaths::HomeLocation, QStandardPaths::GenericConfigLocation,
                     QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation})
        EXPECT_TRUE(QStandardPaths::writableLocation(loc).startsWith(tmp))
            << QStandardPaths::writableLocation(loc).toStdString();
    EXPECT_FALSE(qgetenv("TZ").isEmpty());
    EXPECT_TRUE(QDir(ovtest::tempDir()).exists());
}

// Every entry a test declares reaches its process under ctest, not only the first, along with the
// suite's own.
TEST(TestEnvironment, EveryDeclaredEntryArrives)
{
    EXPECT_EQ(qgetenv("OV_HARNESS_FIRST"), "one");
    EXPECT_EQ(qgetenv("OV_HARNESS_SECOND"), "two words, \"quoted\" $HOME");
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_TRUE(qgetenv("LSAN_OPTIONS").startsWith("suppressions="));
}
