// The settings store: defaults, start values and the order in which they build on each other.
#include "apps/parking/records/scan.h"
#include "apps/parking/settings/parkingsettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// Checks the settings store from two sides: the raw keys that writeDefaults() leaves behind, and
// what the getters answer while a key is absent. The fixture builds a Settings object for every
// test, with the application as parent, and empties the store around it. Order matters in the
// tests that preset values: they store them first and call writeDefaults() afterwards, because the
// derived paths are built from what is already there.
class ParkingSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A QCoreApplication must already exist. The first test expects Settings::instance() to
        // return this very object.
        settings = new Settings(QCoreApplication::instance());
        // The native store outlives the process, so values left by an earlier run would otherwise
        // pass for stored settings.
        settings->clear();
    }
    void TearDown() override
    {
        settings->clear();
        // Deleting a child takes it off its parent's list, so the application does not delete it a
        // second time.
        delete settings;
    }
    QString home() const { return QDir::homePath(); }
    // Goes round the typed getters and their fallbacks: a missing key reads as an empty string,
    // and a port compares as text such as "3333".
    QString stored(const char* key) const { return settings->readValue(QLatin1String(key)).toString(); }

    Settings* settings = nullptr;
};

} // namespace

TEST_F(ParkingSettings, FoundThroughTheApplicationAndStoredNatively)
{
    EXPECT_EQ(Settings::instance(), settings);
    EXPECT_EQ(settings->format(), QSettings::NativeFormat);
    EXPECT_EQ(settings->organizationName(), QStringLiteral("Telvora Ltd"));
    EXPECT_EQ(settings->applicationName(), QStringLiteral("Parking control"));
    settings->setParkingPort(4000);
    // QSettings may hold changes in memory for a while; sync() writes them out now, so the file
    // can be looked for on the next line.
    settings->sync();
    EXPECT_TRUE(QFileInfo::exists(settings->fileName()));
    EXPECT_TRUE(settings->fileName().startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))));
}

TEST_F(ParkingSettings, FirstStartFillsEveryKey)
{
    settings->writeDefaults();
    const QString work = home() + "/ParkingControl";
    struct Case
    {
        const char* key;
        QString value;
    };
    // Paths build on each other: the working directory gives ArchiveTempDirectory, which in turn
    // gives ArchiveTempFile.
    const Case cases[] = {
        {"Global/KarnParkingPort", "3333"},
        {"Global/FileTransferPort", "5058"},
        {"Global/WorkingDirectory", work},
        {"Global/ArchiveTempDirectory", work + "/ArchiveTemp"},
        {"Global/ArchiveTempFile", work + "/ArchiveTemp/tmppassbase.tpp"},
        {"Global/SufferedTempDirectory", work + "/SufferedTemp"},
        {"Global/OnLineTempDirectory", work + "/OnLineTemp"},
        {"Global/OnLineTempFile", work + "/OnLineTemp/tmponline.tpp"},
        {"Global/LastSavedArchiveFile", home()},
        {"Global/LastLoadedArchiveFile", home()},
        {"Global/KarnDataPath", "/mnt/usb"},
        {"Global/KarnArchivePath", "/mnt/usb/passbase.tpp"},
        {"Global/KarnSufferedPath", "/mnt/usb/accessbase.tpa"},
        {"Global/karnVideoTempFileFormat", "/tmp/video%1.jpeg"},
        {"Global/LastSavedPhoto", home()},
        {"Global/LastSavedOnLineFile", home()},
        {"Global/LastSavedSufferedFile", home()},
        {"Global/LastLoadedSufferedFile", home()},
        {"Global/SufferedTempFile", work + "/SufferedTemp/tmpaccessbase.tpa"},
        {"Global/VideoTempDirectory", work + "/VideoTemp"},
        {"Global/VideoTempFileFormat", "video%1.jpeg"},
        {"Global/VideoTimeout", "1000"},
        {"Global/VideoDisconnectTimeout", "30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stored(c.key), c.value) << c.key;
    EXPECT_FALSE(settings->contains(QStringLiteral("AddressList/Addresses")));
    EXPECT_FALSE(settings->contains(QStringLiteral("LastWindowSize")));
    // The exact count catches a key written beyond the table, so a new start value needs a row
    // above.
    EXPECT_EQ(settings->allKeys().size(), int(std::size(cases)));
}

TEST_F(ParkingSettings, GetterDefaultsWithoutAStore)
{
    EXPECT_EQ(settings->parkingPort(), 3333);
    EXPECT_EQ(settings->fileTransferPort(), 5058);
    // The getter falls back to 500 while writeDefaults() stores 1000: fallback and start value are
    // separate numbers, as they are for karnSufferedPath().
    EXPECT_EQ(settings->videoTimeout(), 500);
    EXPECT_EQ(settings->karnSufferedPath(), QStringLiteral("/tmp/accessbase.tpa"));
    EXPECT_EQ(settings->archiveTempFile(), home() + "/ParkingControl/ArchiveTemp/passbase.tpp");
    EXPECT_EQ(settings->lastSavedArchiveFile(), home() + "/passbase");
    EXPECT_EQ(settings->lastSavedOnLineFile(), home() + "/on-line");
    EXPECT_EQ(settings->lastSavedSufferedFile(), home() + "/accessbase");
    EXPECT_EQ(settings->recorderVideoFile(0), QStringLiteral("/tmp/video0.jpeg"));
    EXPECT_EQ(settings->localVideoFile(1), home() + "/ParkingControl/VideoTemp/video1.jpeg");
    EXPECT_TRUE(settings->addresses().isEmpty());
    // What is stored is a directory and the getter adds the file name, so "/c" reads back as
    // "/c/passbase".
    settings->setLastSavedArchiveFile(QStringLiteral("/c"));
    EXPECT_EQ(settings->lastSavedArchiveFile(), QStringLiteral("/c/passbase"));
}

TEST_F(ParkingSettings, StoredValuesSurviveAndZeroesAreReplaced)
{
    // A port of 0 counts as not set and gives way to 3333, while the 4000 below is kept.
    settings->setValue(QStringLiteral("Global/KarnParkingPort"), 0);
    settings->setValue(QStringLiteral("Global/FileTransferPort"), 4000);
    settings->setValue(QStringLiteral("Global/WorkingDirectory"), QStringLiteral("/srv/pc"));
    settings->setValue(QStringLiteral("Global/KarnDataPath"), QStringLiteral("/media/disk"));
    settings->writeDefaults();
    EXPECT_EQ(settings->parkingPort(), 3333);
    EXPECT_EQ(settings->fileTransferPort(), 4000);
    EXPECT_EQ(stored("Global/ArchiveTempDirectory"), QStringLiteral("/srv/pc/ArchiveTemp"));
    EXPECT_EQ(stored("Global/KarnArchivePath"), QStringLiteral("/media/disk/passbase.tpp"));
    EXPECT_EQ(stored("Global/KarnSufferedPath"), QStringLiteral("/media/disk/accessbase.tpa"));
}

TEST_F(ParkingSettings, DerivedPaths)
{
    settings->writeDefaults();
    Scan s;
    s.setTime(QDateTime(QDate(2013, 3, 3), QTime(14, 5, 9), Qt::UTC));
    s.setNumber(QStringLiteral("A123BC77"));
    // The name is the time, zero-padded, then the number: 14:05:09 becomes 14-05-09, with the UTC
    // time unshifted. Recorder photos lie under KarnDataPath, archive photos in a folder named
    // after the archive's base name.
    EXPECT_EQ(settings->recorderPhotoPath(s),
              QStringLiteral("/mnt/usb/jpegdata/2013-03-03_14-05-09_A123BC77.jpeg"));
    EXPECT_EQ(settings->archivePhotoPath(s, QStringLiteral("passbase")),
              home() + "/ParkingControl/ArchiveTemp/passbase.jpegdata/2013-03-03_14-05-09_A123BC77.jpeg");
    settings->setAddresses({QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")});
    EXPECT_EQ(settings->addresses(), QStringList({"127.0.0.2", "127.0.0.3"}));
}
