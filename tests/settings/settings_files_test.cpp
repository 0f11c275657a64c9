// What the settings library leaves on disk, read back by independent readers, and the rules that
// join the per-user file and the program-folder file.
#include "tests/settings/settings_fixture.h"
#include "tests/support/testenv.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

// Settings are changed both in this process, through OVSettings, and in a copied probe program run
// as a process of its own. The two meet only in the files, so a side has to sync or exit before
// the other reads.
class SettingsFilesTest : public SettingsTest
{
protected:
    // A copy of the probe program in a folder of its own: that folder is its program folder.
    QString probeInFolder(const QString& name)
    {
        const QString dir = work() + "/" + name;
        QDir().mkpath(dir);
        const QString probe = dir + "/settings_probe";
        // QFile::copy does not overwrite, so a probe left from an earlier run would make the copy
        // fail.
        QFile::remove(probe);
        EXPECT_TRUE(QFile::copy(SETTINGS_PROBE, probe));
        QFile(probe).setPermissions(QFile(SETTINGS_PROBE).permissions());
        return probe;
    }
    static QStringList probe(const QString& program, const QStringList& args)
    {
        const ovtest::RunResult r = ovtest::run(program, args, 60000);
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Gives one entry per line printed. Empty lines are dropped, so the final newline adds no
        // entry, but an empty answer would vanish too and shift those after it.
        return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(SettingsFilesTest, PerUserFileReadsBackWithPlainQSettingsAndConfigparser)
{
    if (!ovtest::haveTool("python3"))
        GTEST_SKIP() << "python3 missing";
    OVSettings::setValue("EngineType", "dx");
    OVSettings::setDefaultVideoChannelCount(8);
    OVSettings::setShowSubtitle("Speed", true);
    OVSettings::setEvent(20, "Door open");
    OVSettings::setEventShowTime(255, 7);
    OVSettings::setFirstSave("archive", true);
    OVSettings::setAudioAutput("SDL");
    // More devices than the list keeps: of numbers 0 to 13 the newest 11 remain, newest first, so
    // 13 is entry 1, 3 is entry 11, and 0 to 2 are gone. The names are stored in lower case.
    for (int i = 0; i < 14; ++i)
        OVSettings::setLastOpennedVRCDevice(QString("Recorder-%1.LAN:5049").arg(i));
    const QString tmpl = touch("layout.xnv");
    OVSettings::setLastOpennedTemplate("online", tmpl);
    // The readers below open the file by themselves, so the changes must be written out first.
    OVSettings::sync();

    EXPECT_EQ(OVSettings::engineType(), 3);
    QSettings plain(userFile(), QSettings::IniFormat);
    EXPECT_EQ(plain.value("EngineType").toString(), "dx");
    EXPECT_EQ(plain.value("defaultVideoChannelCount").toInt(), 8);
    EXPECT_EQ(plain.value("Subtitles/Speed").toString(), "true");
    EXPECT_EQ(plain.value("Events/Event_20").toString(), "Door open");
    EXPECT_EQ(plain.value("Events/ShowTime(255)").toInt(), 7);
    EXPECT_EQ(plain.value("FirstSave(archive)").toString(), "true");
    // The stored key is spelled audioOutput, unlike the setter's name.
    EXPECT_EQ(plain.value("audioOutput").toString(), "SDL");
    EXPECT_EQ(plain.value("LastOpennedTemplate(online)").toString(), tmpl);
    // beginReadArray returns the stored size and also enters the array; endArray has to follow, or
    // later keys would be looked up inside it.
    EXPECT_EQ(plain.beginReadArray("MRUVRCDevices"), 11);
    plain.endArray();

    // QSettings objects for one file in one process can share what is held in memory. A separate
    // Python process sees only what is really on disk.
    const ovtest::RunResult r = ovtest::run("python3", {SETTINGS_INI_READER, userFile()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject ini = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(ini.value("EngineType").toString(), "dx");
    // An INI file holds plain text, so numbers come back as strings in this reader.
    EXPECT_EQ(ini.value("defaultVideoChannelCount").toString(), "8");
    EXPECT_EQ(ini.value("Subtitles/Speed").toString(), "true");
    EXPECT_EQ(ini.value("Events/Event_20").toString(), "Door open");
    EXPECT_EQ(ini.value("Events/ShowTime(255)").toString(), "7");
    EXPECT_EQ(ini.value("LastOpennedTemplate(online)").toString(), tmpl);
    EXPECT_EQ(ini.value("MRUTemplates(online)/1/Template").toString(), tmpl);
    EXPECT_EQ(ini.value("MRUVRCDevices/size").toString(), "11");
    // QSettings numbers array entries from 1 in the file, so entry 1 is the most recent device and
    // there must be no entry 12.
    EXPECT_EQ(ini.value("MRUVRCDevices/1/DeviceName").toString(), "recorder-13.lan:5049");
    EXPECT_EQ(ini.value("MRUVRCDevices/11/DeviceName").toString(), "recorder-3.lan:5049");
    EXPECT_FALSE(ini.contains("MRUVRCDevices/12/DeviceName"));
    for (auto it = ini.begin(); it != ini.end(); ++it) {
        if (it.key().startsWith("MRUVRCDevices/") && it.key().endsWith("/DeviceName")) {
            EXPECT_EQ(it.value().toString(), it.value().toString().toLower()) << it.key().toStdString();
        }
    }
}

TEST_F(SettingsFilesTest, PerUserFlagSelectsTheFilesAsValueDescribes)
{
    // The key "both" gets a different value in each file, so the answer shows which file was read;
    // "userOnly" is never written to the program folder.
    OVSettings::setValue("both", "user");
    OVSettings::setValue("userOnly", "user");
    OVSettings::setValue("softVersion", "user's version");
    OVSettings::sync();

    const QString program = probeInFolder("prog");
    // The arguments are a chain of commands run in one process: set takes a key, a value and a
    // scope, where "local" is the program folder's file. Running the same copy again below finds
    // that file.
    probe(program, {"set", "both", "program", "local", "setSoftVersion", "7.1.2", "sync"});
    const QString programIni = work() + "/prog/Ostrovid.ini";
    ASSERT_TRUE(QFileInfo::exists(programIni));
    EXPECT_EQ(QSettings(programIni, QSettings::IniFormat).value("softVersion").toString(), "7.1.2");

    const QStringList out = probe(
        program,
        {
            "get",         "both",        "@invalid", "local",  // program folder wins
            "get",         "both",        "@invalid", "global", // per-user only
            "get",         "userOnly",    "fallback", "local",  // valid default: no look at the user's file
            "get",         "userOnly",    "@invalid", "local",  // invalid default: the user's file
            "get",         "nowhere",     "@invalid", "local",  // absent everywhere
            "get",         "softVersion", "@invalid", "global", // the user's own key
            "softVersion",                                      // the program folder only
            "configPath",  "local",
        });
    // One answer per query, in the order asked. The third shows that a valid default ends the
    // search before the user's file, although that file holds the key; the fourth, with an invalid
    // default, does find it there.
    EXPECT_EQ(out, (QStringList{"program", "user", "fallback", "user", "@invalid", "user's version", "7.1.2",
                                work() + "/prog"}));
}

TEST_F(SettingsFilesTest, SoftVersionIgnoresThePerUserFile)
{
    OVSettings::setValue("softVersion", "from the user");
    OVSettings::sync();
    // The new folder has no settings file yet, so the version counts as not set even though the
    // user's file holds a key of that name.
    EXPECT_EQ(probe(probeInFolder("fresh"), {"softVersion"}), QStringList{"NOT SET"});
}

} // namespace

namespace {

// A program that never calls sync still leaves its changes in both files: the instances are
// written and deleted when the application object goes (and nothing is leaked).
TEST_F(SettingsFilesTest, ChangesReachTheFilesAtShutdownWithoutSync)
{
    const QString program = probeInFolder("nosync");
    // No sync among the commands, so only the probe's own shutdown can write the values. The same
    // key goes to both scopes with different values, which would expose a mix-up of the two files.
    probe(program,
          {"set", "LeftAtExit", "user value", "global", "set", "LeftAtExit", "program value", "local"});
    // Read only after the probe has ended, when both files must be complete.
    EXPECT_EQ(QSettings(userFile(), QSettings::IniFormat).value("LeftAtExit").toString(), "user value");
    EXPECT_EQ(QSettings(work() + "/nosync/Ostrovid.ini", QSettings::IniFormat).value("LeftAtExit").toString(),
              "program value");
}

} // namespace
