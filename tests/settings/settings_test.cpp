/*
 * Checks OVSettings through its public calls: defaults, stored values, event names, recent-item
 * lists, paths and use from several threads. Where the stored form itself matters, a plain
 * QSettings object opens the same ini file, and the two are kept apart in time. Seeded values are
 * written before the test's first OVSettings call, while the fixture has it closed, and results
 * are read back only after shutdown() has flushed them.
 */
#include "tests/settings/settings_fixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

namespace {

TEST_F(SettingsTest, FreshProfileGivesTheDocumentedDefaults)
{
    const QString home = QDir::homePath();
    struct Case
    {
        const char* what;
        QVariant actual;
        QVariant expected;
    };
    // The getters all run while this table is built, so the rows describe one untouched profile.
    // The loop uses EXPECT, so a wrong default does not hide the rows after it.
    const std::vector<Case> cases = {
        {"engineType", OVSettings::engineType(), 0},
        {"showSubtitle SourceTime", OVSettings::showSubtitle("SourceTime"), true},
        {"showSubtitle ChannelName", OVSettings::showSubtitle("ChannelName"), true},
        {"showSubtitle sourcetime", OVSettings::showSubtitle("sourcetime"), false},
        {"showSubtitle Speed", OVSettings::showSubtitle("Speed"), false},
        {"eventShowTime 255", OVSettings::eventShowTime(255), 5},
        {"eventShowTime 254", OVSettings::eventShowTime(254), 3},
        {"eventShowTime 20", OVSettings::eventShowTime(20), 3},
        {"defaultVideoChannelCount", OVSettings::defaultVideoChannelCount(), 4},
        {"defaultSoundChannelCount", OVSettings::defaultSoundChannelCount(), 2},
        {"jumpDelay forward", OVSettings::jumpDelay(true), -2000},
        {"jumpDelay backward", OVSettings::jumpDelay(false), 2000},
        {"audioAutput", OVSettings::audioAutput(), "OpenAL"},
        {"karn3Setup", OVSettings::karn3Setup(), QCoreApplication::applicationDirPath() + "/karnsetup"},
        {"lastOpennedTemplate", OVSettings::lastOpennedTemplate("online"), home},
        {"lastSavedTemplate", OVSettings::lastSavedTemplate("archive"), home},
        {"lastOpennedJPEGDir", OVSettings::lastOpennedJPEGDir(), home},
        {"lastOpennedVideoDir", OVSettings::lastOpennedVideoDir(), home},
        {"hasFirstSave", OVSettings::hasFirstSave("online"), false},
        {"event 128", OVSettings::event(128), "Channel Subtitles"},
        {"event 131", OVSettings::event(131), "Channel Subtitles"},
        {"event 132", OVSettings::event(132), ""},
        {"event 254", OVSettings::event(254), "Sensor Subtitles"},
        {"event 255", OVSettings::event(255), "System Subtitles"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    // Numbers such as 128 have a default text when looked up singly, yet they are absent from the
    // map: with nothing stored it holds just the two fixed entries.
    const QMap<int, QString> events = OVSettings::events();
    EXPECT_EQ(events, (QMap<int, QString>{{254, "Sensor Subtitles"}, {255, "System Subtitles"}}));
}

TEST_F(SettingsTest, EngineTypeMapsTheStoredTextCaseInsensitively)
{
    // The whole stored text has to match apart from case. "OpenGL" and "dx " with its trailing
    // blank therefore fall back to 0, as the empty text does.
    const std::vector<std::pair<QString, int>> cases = {{"dx", 3}, {"DX", 3},     {"sdl", 1}, {"Gl", 2},
                                                        {"Qt", 0}, {"OpenGL", 0}, {"", 0},    {"dx ", 0}};
    for (const auto& [stored, expected] : cases) {
        OVSettings::setValue("EngineType", stored);
        EXPECT_EQ(OVSettings::engineType(), expected) << stored.toStdString();
    }
}

TEST_F(SettingsTest, StoredValuesWinOverDefaults)
{
    OVSettings::setEventShowTime(255, 9);
    OVSettings::setEventShowTime(254, 1);
    OVSettings::setShowSubtitle("SourceTime", false);
    OVSettings::setShowSubtitle("Speed", true);
    OVSettings::setFirstSave("online", true);
    // An empty stored folder counts as not set, so the getter below returns the home folder rather
    // than an empty path.
    OVSettings::setLastOpennedVideoDir("");
    OVSettings::setLastOpennedJPEGDir("/srv/pictures");
    EXPECT_EQ(OVSettings::eventShowTime(255), 9);
    EXPECT_EQ(OVSettings::eventShowTime(254), 1);
    EXPECT_FALSE(OVSettings::showSubtitle("SourceTime"));
    EXPECT_TRUE(OVSettings::showSubtitle("Speed"));
    EXPECT_TRUE(OVSettings::hasFirstSave("online"));
    // The flag is kept per name: setting it for "online" leaves "archive" at its default of false.
    EXPECT_FALSE(OVSettings::hasFirstSave("archive"));
    EXPECT_EQ(OVSettings::lastOpennedVideoDir(), QDir::homePath());
    EXPECT_EQ(OVSettings::lastOpennedJPEGDir(), "/srv/pictures");
}

TEST_F(SettingsTest, EventsListOnlyNamedNumbersInsideTheirRanges)
{
    // Storing a name for 254 or 255 must not change the list, which keeps the fixed texts. Of the
    // others, 18 and 251 are listed, while 130 and 252 are stored but left out.
    OVSettings::setEvent(254, "ignored");
    OVSettings::setEvent(255, "ignored");
    OVSettings::setEvent(130, "Outside the ranges");
    OVSettings::setEvent(18, "Door");
    OVSettings::setEvent(251, "Ignition");
    OVSettings::setEvent(252, "Outside too");
    const QMap<int, QString> expected = {
        {18, "Door"}, {251, "Ignition"}, {254, "Sensor Subtitles"}, {255, "System Subtitles"}};
    EXPECT_EQ(OVSettings::events(), expected);
    // The single lookup is not bound by the list's ranges, so it still returns the text stored for
    // 130. Once that is removed, the default for the number shows again.
    EXPECT_EQ(OVSettings::event(130), "Outside the ranges");
    OVSettings::removeEvent(18);
    OVSettings::removeEvent(130);
    EXPECT_FALSE(OVSettings::events().contains(18));
    EXPECT_EQ(OVSettings::event(130), "Channel Subtitles");
}

TEST_F(SettingsTest, RecentFilesKeepElevenNewestFirstWithoutDuplicates)
{
    QStringList files;
    // Fifteen files are pushed and eleven stay, so f14 down to f4 remain and f0 to f3 fall off.
    // The files have to exist on disk, because reading skips missing ones.
    for (int i = 0; i < 15; ++i) {
        files << touch(QString("f%1.vrc3").arg(i));
        OVSettings::setLastOpennedVRCFile(files.last());
    }
    QStringList expected;
    for (int i = 14; i >= 4; --i)
        expected << files.at(i);
    EXPECT_EQ(OVSettings::MRUVRCFiles(0), expected);
    EXPECT_EQ(OVSettings::MRUVRCFiles(3), expected.mid(0, 3));

    // An update reads the ten newest entries, so moving one of them to the head drops the eleventh.
    OVSettings::setLastOpennedVRCFile(files.at(10));
    // Before this update the list is f14 to f4. The ten newest, f14 to f5, are read, f10 moves
    // from among them to the head, and f4 is lost, which leaves ten entries instead of eleven.
    expected = QStringList{files.at(10), files.at(14), files.at(13), files.at(12), files.at(11),
                           files.at(9),  files.at(8),  files.at(7),  files.at(6),  files.at(5)};
    EXPECT_EQ(OVSettings::MRUVRCFiles(0), expected);

    // A vanished file is skipped on reading and lost at the next update.
    QFile::remove(files.at(12));
    expected.removeAll(files.at(12));
    EXPECT_EQ(OVSettings::MRUVRCFiles(0), expected);
    // f0 dropped off the list long ago but is still on disk, so it can return as the newest. Nine
    // surviving entries plus f0 make ten.
    OVSettings::setLastOpennedVRCFile(files.at(0));
    expected.prepend(files.at(0));
    // Closing first puts the last update into the file. The array is then read raw, since
    // MRUVRCFiles would hide a vanished file even if its entry were still stored.
    OVSettings::shutdown();
    QSettings plain(userFile(), QSettings::IniFormat);
    const int size = plain.beginReadArray("MRUVRCFiles");
    QStringList stored;
    for (int i = 0; i < size; ++i) {
        plain.setArrayIndex(i);
        stored << plain.value("FileName").toString();
    }
    plain.endArray();
    EXPECT_EQ(stored, expected);
}

TEST_F(SettingsTest, RecentDevicesAreLowerCaseAndCappedAtEleven)
{
    OVSettings::setLastOpennedVRCDevice("Recorder.Example:5049");
    // This differs from the previous name only in case, so it must replace that entry instead of
    // adding a second one.
    OVSettings::setLastOpennedVRCDevice("RECORDER.example:5049");
    EXPECT_EQ(OVSettings::MRUVRCDevices(0), QStringList{"recorder.example:5049"});
    for (int i = 0; i < 20; ++i)
        OVSettings::setLastOpennedVRCDevice(QString("10.0.0.%1").arg(i));
    const QStringList list = OVSettings::MRUVRCDevices(0);
    ASSERT_EQ(list.size(), 11);
    EXPECT_EQ(list.first(), "10.0.0.19");
    EXPECT_EQ(list.last(), "10.0.0.9");
    EXPECT_EQ(OVSettings::MRUVRCDevices(2), (QStringList{"10.0.0.19", "10.0.0.18"}));
}

TEST_F(SettingsTest, DisksAndFoldersLists)
{
    // Disk names are not checked against the file system, and the order given is kept. The next
    // call replaces the whole list rather than adding to it.
    OVSettings::setMRUVRCDisks({"disk-b", "disk-a", "gone"});
    EXPECT_EQ(OVSettings::MRUVRCDisks(0), (QStringList{"disk-b", "disk-a", "gone"}));
    OVSettings::setMRUVRCDisks({"disk-c"});
    EXPECT_EQ(OVSettings::MRUVRCDisks(0), QStringList{"disk-c"});

    const QString dir = work() + "/videodata";
    QDir().mkpath(dir);
    // A folder that does not exist never shows up in the list, so only the one created above is
    // expected.
    OVSettings::setLastOpennedVRCDir(work() + "/missing");
    OVSettings::setLastOpennedVRCDir(dir);
    EXPECT_EQ(OVSettings::MRUVRCDirs(0), QStringList{dir});
}

TEST_F(SettingsTest, HugeStoredListSizeIsBounded)
{
    {
        // The inner block ends this object's life, and its destructor writes the file before
        // OVSettings opens it.
        QSettings plain(userFile(), QSettings::IniFormat);
        // QSettings numbers stored array elements from 1, so element 1 is the first one read. The
        // claimed two billion elements must be cut to 100, even though only one has a value.
        plain.setValue("MRUVRCDevices/size", 2000000000);
        plain.setValue("MRUVRCDevices/1/DeviceName", "first");
        // A negative size has to read as an empty list.
        plain.setValue("MRUTemplates(online)/size", -5);
    }
    const QStringList devices = OVSettings::MRUVRCDevices(0);
    ASSERT_EQ(devices.size(), 100);
    EXPECT_EQ(devices.first(), "first");
    EXPECT_TRUE(OVSettings::MRUTemplates("online", 0).isEmpty());
}

// Limit 0 reads up to 100 stored elements; a larger limit reads that many.
TEST_F(SettingsTest, ListLimitsAboveOneHundredAreKept)
{
    {
        QSettings plain(userFile(), QSettings::IniFormat);
        plain.beginWriteArray("MRUVRCDisks", 150);
        for (int i = 0; i < 150; ++i) {
            plain.setArrayIndex(i);
            plain.setValue("DskName", QStringLiteral("disk-%1").arg(i));
        }
        plain.endArray();
    }
    const struct
    {
        int limit;
        qsizetype size;
    } cases[] = {{0, 100}, {7, 7}, {120, 120}, {500, 150}};
    for (const auto& c : cases) {
        const QStringList disks = OVSettings::MRUVRCDisks(c.limit);
        ASSERT_EQ(disks.size(), c.size) << c.limit;
        // Names count from disk-0, so limit 7 must end at disk-6. Limit 500 ends at disk-149
        // because only 150 are stored.
        EXPECT_EQ(disks.last(), QStringLiteral("disk-%1").arg(c.size - 1)) << c.limit;
    }
}

TEST_F(SettingsTest, TemplateListFollowsExistingFilesOnly)
{
    const QString a = touch("a.xnv"), b = touch("b.xnv"), c = touch("c.xnv");
    OVSettings::setLastOpennedTemplate("online", a);
    // Opening and saving feed one shared list per name, so b takes its place between a and c.
    OVSettings::setLastSavedTemplate("online", b);
    OVSettings::setLastOpennedTemplate("online", c);
    EXPECT_EQ(OVSettings::MRUTemplates("online", 0), (QStringList{c, b, a}));
    EXPECT_EQ(OVSettings::MRUTemplates("online", 2), (QStringList{c, b}));
    EXPECT_TRUE(OVSettings::MRUTemplates("archive", 0).isEmpty());

    const QString missing = work() + "/missing.xnv";
    OVSettings::setLastOpennedTemplate("online", missing);
    // The last opened path is remembered even when the file is missing, while the recent list does
    // not gain it.
    EXPECT_EQ(OVSettings::lastOpennedTemplate("online"), missing);
    EXPECT_EQ(OVSettings::MRUTemplates("online", 0), (QStringList{c, b, a}));

    // The first stored entry vanishes: the others stay behind the new head.
    QFile::remove(c);
    // The stored order was c, b, a. With c gone, a moves to the head and b must survive behind it,
    // although the entry in front of b could no longer be read.
    OVSettings::setLastSavedTemplate("online", a);
    EXPECT_EQ(OVSettings::lastSavedTemplate("online"), a);
    EXPECT_EQ(OVSettings::MRUTemplates("online", 0), (QStringList{a, b}));
    EXPECT_EQ(OVSettings::MRUTemplates("online", 1), QStringList{a});
}

TEST_F(SettingsTest, PathsPointAtThePerUserFolder)
{
    const QString folder = QFileInfo(userFile()).absolutePath();
    EXPECT_EQ(OVSettings::configPath(true), folder);
    EXPECT_EQ(OVSettings::fontMapCachePath(), folder + "/FontCache");
    EXPECT_EQ(OVSettings::configPath(false), QCoreApplication::applicationDirPath());
}

TEST_F(SettingsTest, ShutdownWritesTheFileAndLaterCallsReopenIt)
{
    OVSettings::setDefaultVideoChannelCount(9);
    OVSettings::shutdown();
    EXPECT_EQ(QSettings(userFile(), QSettings::IniFormat).value("defaultVideoChannelCount").toInt(), 9);
    // This is the first OVSettings call since shutdown, so it has to reopen the file and find the
    // 9 there.
    EXPECT_EQ(OVSettings::defaultVideoChannelCount(), 9);
    OVSettings::setDefaultVideoChannelCount(10);
    EXPECT_EQ(OVSettings::defaultVideoChannelCount(), 10);
}

// Brick threads and the GUI thread share the settings: list updates and array reads from many
// threads at once must neither corrupt the instance nor interleave array sequences.
TEST_F(SettingsTest, ConcurrentListUpdatesStayConsistent)
{
    std::atomic<bool> broken{false};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t. The flag is
        // captured by reference and outlives the threads, which are all waited for below.
        threads.emplace_back(QThread::create([t, &broken] {
            for (int i = 0; i < 40; ++i) {
                OVSettings::setLastOpennedVRCDevice(QString("host-%1-%2").arg(t).arg(i));
                OVSettings::setValue(QString("Worker%1/count").arg(t), i);
                QStringList list = OVSettings::MRUVRCDevices(0);
                // removeDuplicates returns how many entries it removed, so a result other than 0
                // means two updates got mixed.
                if (list.size() > 11 || list.removeDuplicates() != 0)
                    broken = true;
            }
        }));
        threads.back()->start();
    }
    // A QThread must not be destroyed while it runs, so all of them finish before the vector goes
    // away.
    for (auto& th : threads)
        th->wait();
    EXPECT_FALSE(broken);
    // The threads push 160 different names in total, so the list must be exactly full. Each
    // counter has a single writer, whose last value is 39.
    EXPECT_EQ(OVSettings::MRUVRCDevices(0).size(), 11);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(OVSettings::value(QString("Worker%1/count").arg(t)).toInt(), 39);
}

} // namespace
