// brickdump --plugins against the test plug-ins, an empty folder and bad arguments.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Runs the brickdump program through ovtest::run and checks its exit status, output and error text
// when it lists plug-ins or gets bad arguments. The folder to list is named either by the
// OSTROVID_BRICK_DIR environment variable or by the --bricks option, and the tests use both ways.
// The fixture puts the variable back after each test, so the order of the tests does not matter.
const QString kPluginDir = QStringLiteral(OV_TEST_PLUGIN_DIR);

class BrickDump : public ::testing::Test
{
protected:
    void SetUp() override { mSaved = qgetenv("OSTROVID_BRICK_DIR"); }
    void TearDown() override { qputenv("OSTROVID_BRICK_DIR", mSaved); }
    QByteArray mSaved;
};

TEST_F(BrickDump, ListsEachPluginWithTheWordsItAccepts)
{
    qputenv("OSTROVID_BRICK_DIR", kPluginDir.toLocal8Bit());
    const auto r = ovtest::run(QStringLiteral("brickdump"), {QStringLiteral("--plugins")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_FALSE(r.crashed);
    // The whole output is compared, so the order of the plug-ins and the absence of further lines
    // are checked too.
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("plug-in folder: %1\n"
                                                       "libovtestbricka.so\n"
                                                       "  accepts none of the suite's configurations\n"
                                                       "libovtestbrickb.so\n"
                                                       "  pcm /SCDA -> snd /SRaw  (CPcmUnpack)\n")
                                            .arg(kPluginDir));
}

TEST_F(BrickDump, FolderWithoutPluginsSaysSoAndSucceeds)
{
    const QString empty = ovtest::tempDir() + QStringLiteral("/empty-bricks");
    QDir().mkpath(empty);
    // A library that is no plug-in, copied under another name: the output must name it by its file
    // name here, and still end with "no plug-ins".
    QFile::copy(kPluginDir + QStringLiteral("-other/libovtestnotplugin.so"),
                empty + QStringLiteral("/libx.so"));
    const auto r = ovtest::run(QStringLiteral("brickdump"),
                               {QStringLiteral("--plugins"), QStringLiteral("--bricks"), empty});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.startsWith(QStringLiteral("plug-in folder: ") + empty + QStringLiteral("\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("not a plug-in: libx.so"))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("no plug-ins\n"))) << out.toStdString();

    // A folder that does not exist counts as one without plug-ins: status 0, not an error.
    const auto missing =
        ovtest::run(QStringLiteral("brickdump"), {QStringLiteral("--plugins"), QStringLiteral("--bricks"),
                                                  empty + QStringLiteral("/none")});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_TRUE(missing.out.endsWith("no plug-ins\n"));
}

TEST_F(BrickDump, BadArgumentsAreRefused)
{
    // In turn: no arguments at all, an unknown option, and a surplus argument after --plugins.
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("--frobnicate")},
                                    QStringList{QStringLiteral("--plugins"), QStringLiteral("extra")}}) {
        const auto r = ovtest::run(QStringLiteral("brickdump"), args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("brickdump: ")) << r.err.toStdString();
    }
}

} // namespace
