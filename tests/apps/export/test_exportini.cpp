// The settings file as the export tools use it: integers, sections, escapes.
#include "settings/inifile/iniescape.h"
#include "settings/inifile/inifile.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Gives each test its own pair of folders, since the folders CIniFile uses are shared by all its
// objects.
class ExportIni : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counts up over all tests of the fixture, so settings written by one are not found by the
        // next.
        static int n = 0;
        mRoot = ovtest::tempDir() + QStringLiteral("/exportini%1").arg(++n);
        QDir().mkpath(mRoot + "/program");
        CIniFile::UseFolders(mRoot + "/user", mRoot + "/program");
    }
    // Undoes the override, which would otherwise outlast the test and its folders.
    void TearDown() override { CIniFile::UseFolders({}, {}); }

    QByteArray userText() const
    {
        QFile f(mRoot + "/user/Ostrovid/settings.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString mRoot;
};

TEST_F(ExportIni, StoredTextsReadBack)
{
    // An unknown escape keeps its backslash, while a lone backslash at the end disappears. A hex
    // escape cut short is dropped, and characters that are not hex digits are skipped before the
    // digits, so \xz41 gives 0x41, the letter A.
    const struct
    {
        QByteArray stored;
        QByteArray value;
    } cases[] = {
        {"\\t\\n\\xe9", "\t\n\xE9"},
        {"\\x01", "\x01"},
        {"a\\qb", "a\\qb"},
        {"ab\\x4", "ab"},
        {"\\xz41", "A"},
        {"end\\", "end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iniescape::unescape(c.stored), c.value) << c.stored.constData();
    EXPECT_EQ(iniescape::escape("\t\n\xE9\x01"), "\\t\\n\\xe9\\x01");
}

TEST_F(ExportIni, MissingFilesAreSeenBeforeTheFirstUse)
{
    // Must run before any CIniFile exists, because using one creates the user file, as the last
    // check shows.
    EXPECT_FALSE(CIniFile::AnyFileExists());
    QFile program(mRoot + "/program/settings.ini");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("[common]\noptions_version=2.1\n");
    program.close();
    EXPECT_TRUE(CIniFile::AnyFileExists());
    CIniFile ini;
    // The value comes from the program folder, the only place where a file was written.
    EXPECT_EQ(ini.value("common", "options_version", QByteArray()), "2.1");
    EXPECT_TRUE(QFile::exists(mRoot + "/user/Ostrovid/settings.ini"));
}

TEST_F(ExportIni, IntegersAndWrittenDefaults)
{
    {
        CIniFile ini;
        // With this on, a default that is used gets stored: the first read stores 100, so the
        // second returns 100 and not its own default 7.
        ini.set(true);
        EXPECT_EQ(ini.value("vrcgps.session", "winLeft", 100), 100);
        EXPECT_EQ(ini.value("vrcgps.session", "winLeft", 7), 100); // written back the first time
        ini.setValue("vrcgps.session", "winTop", -20);
        ini.setValue("", "word", QByteArray("twelve"));
        EXPECT_EQ(ini.value("vrcgps.session", "winTop", 0), -20);
        // The default 5 is for a missing key only; a stored text that is not a number reads as 0.
        EXPECT_EQ(ini.value("", "word", 5), 0);
    }
    // Read after the block has destroyed the CIniFile, so its changes have reached the disk. An
    // empty section name appears there as [default].
    const QByteArray text = userText();
    EXPECT_TRUE(text.contains("[vrcgps.session]")) << text.constData();
    EXPECT_TRUE(text.contains("winLeft=100")) << text.constData();
    EXPECT_TRUE(text.contains("[default]\nword=twelve")) << text.constData();
}

} // namespace
