// Remembered logins: what the store keeps, how it merges, and how digests lie in the file.
#include "devicelogin/devicelogin.h"
#include "tests/devicelogin/fakediscovery.h"
#include "settings/ovsettings.h"
#include "devicelogin/protectedtext.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QThread>

#include <sys/stat.h>

using namespace devicelogintest;

namespace {

// Exercises the remembered-login store through its free functions and reads the settings file with
// a separate QSettings, so the list in memory and its stored form are both checked. Each test
// starts without a settings file, a key file or remembered entries. Entries either go in through
// StoreDeviceLogin or are planted raw by writeElements, and storedElements shows what a save left
// on disk. After ForgetDeviceLogins the next lookup has to load from the file, which is how the
// tests stand in for a restarted process.
TDeviceLogin record(const QString& url, int level, const QString& login = "operator",
                    const QString& password = "secret", const QString& name = "")
{
    TDeviceLogin l;
    l.remember = 1;
    l.url = url;
    l.name = name;
    l.level = level;
    l.login = login;
    l.passwordDigest = HashPassword(password);
    return l;
}

class LoginStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GetDeviceLogin's own discovery client (one per process) must not reach the real
        // service port.
        if (!qEnvironmentVariableIsSet("OSTROVID_DISCOVERY_PORT"))
            qputenv("OSTROVID_DISCOVERY_PORT", QByteArray::number(freeLoopbackPort()));
        // The settings are closed before the file is removed, so no open object is left to write
        // old values back. The list in memory is dropped last, leaving nothing from the previous
        // test for the first lookup.
        OVSettings::shutdown();
        QFile::remove(iniPath());
        // Without the old key file, a test that stores a digest gets a key of its own.
        QFile::remove(protectedtext::keyFilePath());
        ForgetDeviceLogins();
    }
    void TearDown() override { OVSettings::shutdown(); }

    static QString iniPath() { return OVSettings::configPath(true) + "/Ostrovid.ini"; }

    // The stored elements as a plain reader sees them.
    static QList<QMap<QString, QString>> storedElements()
    {
        // Pending changes have to reach the disk before a second reader opens the file.
        OVSettings::sync();
        QSettings plain(iniPath(), QSettings::IniFormat);
        QList<QMap<QString, QString>> out;
        const int n = plain.beginReadArray("Authorization/Logins");
        for (int i = 0; i < n; ++i) {
            plain.setArrayIndex(i);
            QMap<QString, QString> e;
            // Values are taken as text, so a level of 1 reads as "1", and a key that was not
            // stored reads as an empty string.
            for (const QString& k : plain.childKeys())
                e.insert(k, plain.value(k).toString());
            out.append(e);
        }
        plain.endArray();
        return out;
    }

    static void writeElements(const QList<QMap<QString, QString>>& elements)
    {
        // Closing the store's settings makes the next access read the planted file.
        OVSettings::shutdown();
        QSettings plain(iniPath(), QSettings::IniFormat);
        // Otherwise a new element could inherit keys from an old one with the same index.
        plain.remove("Authorization/Logins");
        // The size is given up front, so an empty list is recorded as an array of size 0.
        plain.beginWriteArray("Authorization/Logins", int(elements.size()));
        for (int i = 0; i < elements.size(); ++i) {
            plain.setArrayIndex(i);
            for (auto it = elements.at(i).begin(); it != elements.at(i).end(); ++it)
                plain.setValue(it.key(), it.value());
        }
        plain.endArray();
    }
};

TEST_F(LoginStoreTest, DigestsAreStoredProtectedAndReadBack)
{
    const TDeviceLogin stored = record("10.0.0.1:5049", 1, "admin", "s3cr3t", "Bus 1");
    StoreDeviceLogin(stored);

    const auto elements = storedElements();
    ASSERT_EQ(elements.size(), 1);
    EXPECT_EQ(elements[0].value("url"), "10.0.0.1:5049");
    EXPECT_EQ(elements[0].value("name"), "Bus 1");
    EXPECT_EQ(elements[0].value("level"), "1");
    EXPECT_EQ(elements[0].value("login"), "admin");
    // The prefix marks a protected digest; a value without it is taken as the digest itself.
    EXPECT_TRUE(elements[0].value("password").startsWith("ovp1:"));
    {
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        // Searches the raw bytes, so the digest would be found under whatever key it was written.
        EXPECT_FALSE(ini.readAll().contains(stored.passwordDigest.toLatin1()));
    }

    struct stat st = {};
    // Storing the first login created the key file. The mask keeps the permission bits, and 0600
    // lets the owner alone read and write.
    ASSERT_EQ(::stat(QFile::encodeName(protectedtext::keyFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A fresh process view: only the file is left.
    ForgetDeviceLogins();
    TDeviceLogin wanted;
    wanted.url = "10.0.0.1:5049";
    wanted.level = 1;
    // The lookup matches url and level, loads the file first because the list was forgotten, and
    // fills in the login and digest.
    ASSERT_EQ(FindDeviceLoginByUrl(wanted), 1);
    EXPECT_EQ(wanted.login, "admin");
    EXPECT_EQ(wanted.passwordDigest, stored.passwordDigest);
    // It was read as one remembered entry: saving again writes it, and nothing else, back.
    SaveDeviceLogins();
    EXPECT_EQ(storedElements().size(), 1);
}

TEST_F(LoginStoreTest, DigestStoredWithoutProtectionIsReadAsItIs)
{
    const QString digest = HashPassword("legacy");
    // Planted as a bare digest, without the prefix.
    writeElements({{{"url", "old.lan"}, {"level", "0"}, {"login", "viewer"}, {"password", digest}}});
    TDeviceLogin wanted;
    wanted.url = "old.lan";
    ASSERT_EQ(FindDeviceLoginByUrl(wanted), 1);
    EXPECT_EQ(wanted.passwordDigest, digest);
    // Saving again protects it.
    SaveDeviceLogins();
    EXPECT_TRUE(storedElements().at(0).value("password").startsWith("ovp1:"));
}

TEST_F(LoginStoreTest, ProtectedDigestOpensOnlyForItsOwnEntry)
{
    StoreDeviceLogin(record("a.lan", 0, "ann", "pw-a"));
    auto elements = storedElements();
    const QString sealedForA = elements[0].value("password");

    // Copied to another recorder's entry, or altered, it does not open.
    QString altered = sealedForA;
    // Swaps in 'B' when the character is already 'A', so the text is certain to change while its
    // length stays the same.
    altered[altered.size() - 3] = altered.at(altered.size() - 3) == 'A' ? 'B' : 'A';
    // The first entry is left intact as a control: it has to open while the two after it do not.
    writeElements({elements[0],
                   {{"url", "b.lan"}, {"level", "0"}, {"login", "bob"}, {"password", sealedForA}},
                   {{"url", "c.lan"}, {"level", "0"}, {"login", "cat"}, {"password", altered}}});
    ForgetDeviceLogins();
    for (const char* url : {"b.lan", "c.lan"}) {
        TDeviceLogin wanted;
        wanted.url = url;
        // An entry whose digest does not open counts as not found, and the caller's digest stays
        // empty.
        EXPECT_EQ(FindDeviceLoginByUrl(wanted), 0) << url;
        EXPECT_TRUE(wanted.passwordDigest.isEmpty()) << url;
    }
    TDeviceLogin a;
    a.url = "a.lan";
    ASSERT_EQ(FindDeviceLoginByUrl(a), 1);
    EXPECT_EQ(a.passwordDigest, HashPassword("pw-a"));

    // A save keeps what did not open, byte for byte.
    SaveDeviceLogins();
    elements = storedElements();
    // Entries that did not open still count in the list and keep their places.
    ASSERT_EQ(elements.size(), 3);
    EXPECT_EQ(elements[1].value("password"), sealedForA);
    EXPECT_EQ(elements[2].value("password"), altered);
}

TEST_F(LoginStoreTest, LoadingMergesOnUrlAndLevel)
{
    const QString d1 = HashPassword("one"), d2 = HashPassword("two");
    // The first and third elements share r.lan at level 1, so the third replaces the first where
    // it stands, while the one at level 0 remains separate. Three elements become two: "second",
    // then "live".
    writeElements({{{"url", "r.lan"}, {"level", "1"}, {"login", "first"}, {"password", d1}},
                   {{"url", "r.lan"}, {"level", "0"}, {"login", "live"}, {"password", d1}},
                   {{"url", "r.lan"}, {"level", "1"}, {"login", "second"}, {"password", d2}}});
    LoadDeviceLogins();
    TDeviceLogin archive;
    archive.url = "r.lan";
    archive.level = 1;
    ASSERT_EQ(FindDeviceLoginByUrl(archive), 1);
    EXPECT_EQ(archive.login, "second");
    EXPECT_EQ(archive.passwordDigest, d2);
    // Two entries are left, in the order they were merged in: saving writes them so.
    SaveDeviceLogins();
    const auto merged = storedElements();
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].value("login"), "second");
    EXPECT_EQ(merged[1].value("login"), "live");
    // A huge stored size is not believed.
    writeElements({});
    {
        // The braces end this object's life, so the size is on disk before the store loads it.
        QSettings plain(iniPath(), QSettings::IniFormat);
        plain.setValue("Authorization/Logins/size", 1 << 30);
    }
    ForgetDeviceLogins();
    LoadDeviceLogins();
    SaveDeviceLogins();
    // The array has no elements behind its claimed size of 1,073,741,824. The bound allows one
    // blank entry but not a list grown to that size.
    EXPECT_LE(storedElements().size(), 1);
}

TEST_F(LoginStoreTest, StoreReplacesAndRemoveMatchesUrlAndLevel)
{
    // All three share a name, so url and level alone keep them apart.
    StoreDeviceLogin(record("x.lan", 1, "admin", "p1", "Same name"));
    StoreDeviceLogin(record("y.lan", 1, "admin", "p2", "Same name"));
    StoreDeviceLogin(record("x.lan", 0, "guest", "p3", "Same name"));
    ASSERT_EQ(storedElements().size(), 3);

    StoreDeviceLogin(record("x.lan", 1, "root", "p4", "Renamed"));
    auto elements = storedElements();
    ASSERT_EQ(elements.size(), 3);
    // A store drops the matching entry and appends the new one: x/1, y/1, x/0 becomes y/1, x/0,
    // x/1. Merging at load keeps the place instead.
    EXPECT_EQ(elements.last().value("login"), "root");

    // Removing one recorder's login leaves the other recorder of the same name alone.
    RemoveDeviceLogin(record("x.lan", 1, "", "", "Same name"));
    elements = storedElements();
    ASSERT_EQ(elements.size(), 2);
    // Removal took x.lan at level 1, although the record's login and password were empty, and left
    // x.lan at level 0.
    EXPECT_EQ(elements[0].value("url"), "y.lan");
    EXPECT_EQ(elements[1].value("url"), "x.lan");
    EXPECT_EQ(elements[1].value("level"), "0");

    // A record not to be remembered takes the remembered one away and is not written.
    TDeviceLogin declined = record("y.lan", 1, "admin", "new");
    // With remember at 0 the store call works as a removal of y.lan at level 1.
    declined.remember = 0;
    StoreDeviceLogin(declined);
    elements = storedElements();
    ASSERT_EQ(elements.size(), 1);
    EXPECT_EQ(elements[0].value("url"), "x.lan");
}

TEST_F(LoginStoreTest, LoginsAreGivenOutByAddressOnly)
{
    StoreDeviceLogin(record("10.0.0.7:5049", 1, "admin", "real", "Bus 7"));

    TDeviceLogin same;
    same.url = "10.0.0.7:5049";
    same.level = 1;
    // False means the user is not asked. The call still returns 1 when nothing is remembered,
    // filling in a default login, so the return value alone does not tell the two cases apart.
    ASSERT_EQ(GetDeviceLogin(same, false), 1);
    EXPECT_EQ(same.login, "admin");
    EXPECT_EQ(same.passwordDigest, HashPassword("real"));

    // Another device that reports the same name gets nothing remembered.
    TDeviceLogin impostor;
    impostor.url = "10.6.6.6:5049";
    impostor.name = "Bus 7";
    impostor.level = 1;
    ASSERT_EQ(GetDeviceLogin(impostor, false), 1);
    // The stored login is also "admin", so it is the digest of the empty password that shows this
    // to be the fallback.
    EXPECT_EQ(impostor.login, "admin");
    EXPECT_EQ(impostor.passwordDigest, HashPassword(""));
    EXPECT_EQ(impostor.remember, 0);

    // Same address, other level: nothing remembered either.
    TDeviceLogin live;
    live.url = "10.0.0.7:5049";
    live.level = 0;
    // Set to 1 beforehand, so the 0 checked below shows that the fallback clears it.
    live.remember = 1;
    ASSERT_EQ(GetDeviceLogin(live, false), 1);
    EXPECT_EQ(live.login, "guest");
    EXPECT_EQ(live.passwordDigest, "d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(live.remember, 0);

    // The fallback is never written, even when handed to the store.
    StoreDeviceLogin(live);
    const auto elements = storedElements();
    // The fallback carries remember 0, so storing it writes nothing, and the remembered entry at
    // level 1 is not touched because the level differs.
    ASSERT_EQ(elements.size(), 1);
    EXPECT_EQ(elements[0].value("level"), "1");
}

TEST_F(LoginStoreTest, DefaultLoginNamesAreSettings)
{
    OVSettings::setValue("Authorization/DefaultLiveLogin", "viewer");
    OVSettings::setValue("Authorization/DefaultArchiveLogin", "archivist");
    TDeviceLogin live, archive;
    live.url = archive.url = "n.lan";
    // A level other than 1 shows that the archive name is not tied to level 1; the live record
    // keeps level 0.
    archive.level = 3;
    GetDeviceLogin(live, false);
    GetDeviceLogin(archive, false);
    EXPECT_EQ(live.login, "viewer");
    EXPECT_EQ(archive.login, "archivist");
}

TEST_F(LoginStoreTest, NameComesFromTheDiscoveryServiceForDisplayOnly)
{
    // Listens on the port that SetUp put in the environment, where the process-wide client looks.
    cFakeDiscovery service(quint16(qEnvironmentVariableIntValue("OSTROVID_DISCOVERY_PORT")));
    service.reply = odreply::build({makeHost("Yard camera", "10.0.0.8:5049")});
    // The port reads as 0 if listening failed, for instance because something else took it
    // meanwhile.
    ASSERT_GT(service.port(), 0);
    cODAdaptor* adaptor = DeviceLoginDiscovery();
    ASSERT_NE(adaptor, nullptr);
    // This client's timer is left running, since its earlier polls may have found nobody listening
    // and a later one has to fetch the list.
    ASSERT_TRUE(waitIdle(*adaptor, [adaptor] { return !adaptor->hosts().isEmpty(); }));

    // Stored under another address but the same name: the name must be shown without bringing
    // "guest2" along.
    StoreDeviceLogin(record("10.0.0.99:5049", 0, "guest2", "x", "Yard camera"));
    TDeviceLogin l;
    l.url = "10.0.0.8:5049";
    GetDeviceLogin(l, false);
    EXPECT_EQ(l.name, "Yard camera");
    EXPECT_EQ(l.login, "guest");
}

TEST_F(LoginStoreTest, KeyFileOpenToOthersIsNotUsed)
{
    const QString key = protectedtext::keyFilePath();
    // SetUp may leave no directory behind for the key, and opening a file does not create one.
    QDir().mkpath(QFileInfo(key).absolutePath());
    {
        QFile f(key);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(32, 'k'));
    }
    ::chmod(QFile::encodeName(key).constData(), 0644);
    StoreDeviceLogin(record("k.lan", 0));
    const auto elements = storedElements();
    ASSERT_EQ(elements.size(), 1);
    // With a key file that others may read, the digest is written neither protected nor plain; the
    // entry itself is still stored.
    EXPECT_TRUE(elements[0].value("password").isEmpty());
}

// The GUI thread and brick threads store logins at once.
TEST_F(LoginStoreTest, ConcurrentStoresKeepEveryLogin)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < 10; ++i)
                StoreDeviceLogin(record(QString("t%1-%2.lan").arg(t).arg(i), t % 2, "u", "p"));
        }));
        // Started inside the loop, so the threads overlap with each other and with the stores made
        // below.
        threads.back()->start();
    }
    for (int i = 0; i < 10; ++i)
        StoreDeviceLogin(record(QString("gui-%1.lan").arg(i), 0, "u", "p"));
    // A QThread must have finished before it is destroyed, and the count is final only after the
    // last store.
    for (auto& th : threads)
        th->wait();
    // Four threads with ten urls each and ten more from this thread, all distinct: 4 * 10 + 10 =
    // 50. A lost update would make it smaller.
    EXPECT_EQ(storedElements().size(), 50);
}

} // namespace
