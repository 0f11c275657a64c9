// The discovery client against hand-made answers and against a started service.
#include "tests/devicelogin/fakediscovery.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include <csignal>

using namespace devicelogintest;

namespace {

// Feeds the discovery client hand-built answers over loopback and checks which of them replace its
// host list and which make it signal an update. The fixture stops the client's timer and lets the
// first answer arrive, so the signal count starts at 1 and moves only with the polls a test runs.
// withCount puts a little-endian 32-bit number before a body, whether or not the two agree. The
// last two tests do without the fixture: one receives the client's datagram, the other has the
// client start the service program.
QByteArray withCount(quint32 count, const QByteArray& body)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(count, out.data());
    return out + body;
}

class ODAdaptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This list is both what is served and what the client must go on holding when it rejects
        // an answer.
        base = {makeHost("Bus 12", "10.0.0.12:5049"), makeHost("Depot", "depot.lan", 0)};
        service.reply = odreply::build(base);
        client = std::make_unique<cODAdaptor>(service.endpoint());
        stopOwnPolls(*client);
        // Attaching the spy after construction misses nothing, since the first answer is handled
        // in the event loop, which runs only in the wait below.
        spy = std::make_unique<QSignalSpy>(client.get(), &cODAdaptor::update);
        ASSERT_TRUE(waitIdle(*client, [this] { return service.served >= 1; }));
        ASSERT_EQ(spy->count(), 1);
        ASSERT_EQ(client->hosts().size(), 2);
    }

    cFakeDiscovery service;
    QList<cODHostRecord> base;
    std::unique_ptr<cODAdaptor> client;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(ODAdaptorTest, KeepsTheServedListAndAnswersByAddress)
{
    EXPECT_EQ(client->hostName("10.0.0.12:5049"), "Bus 12");
    EXPECT_EQ(client->hostName("depot.lan"), "Depot");
    // The address has to match whole: without its port it finds nothing.
    EXPECT_EQ(client->hostName("10.0.0.12"), "");
    EXPECT_EQ(client->hostName(""), "");

    cODHostRecord record = makeHost("untouched", "x");
    EXPECT_TRUE(client->getHost(1, record));
    EXPECT_EQ(record, base.at(1));
    const cODHostRecord before = record;
    // Index 2 is one past the end. A failed lookup must leave the caller's record as it was.
    EXPECT_FALSE(client->getHost(2, record));
    EXPECT_FALSE(client->getHost(-1, record));
    EXPECT_EQ(record, before);

    // The same list again is no change.
    ASSERT_TRUE(pollOnce(*client, service));
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(ODAdaptorTest, AnswersOfWrongLengthLeaveTheListAlone)
{
    const QList<cODHostRecord> other = {makeHost("Other", "10.9.9.9")};
    const QByteArray one = other.first().toBytes();
    struct Case
    {
        const char* what;
        QByteArray reply;
    };
    // The leading number counts record bytes, 2960 to a record. 2961 agrees with its body and
    // fails only as a multiple; 0xFFFFFFFF plus 4 wraps to 3 in 32 bits; 1025 records, or
    // 3,034,000 bytes, are consistent but one over the limit. A count of zero does not empty the
    // list either.
    const std::vector<Case> cases = {
        {"count only, no records", withCount(0, {})},
        {"nothing at all", {}},
        {"three bytes", QByteArray(3, '\0')},
        {"count not a multiple of the record", withCount(2961, one + "x")},
        {"cut short", withCount(2960, one.left(2000))},
        {"longer than its count", withCount(2960, one + "trailing")},
        {"count larger than the bytes", withCount(2 * 2960, one)},
        {"count wrapping when four is added", withCount(0xFFFFFFFFu, one)},
        {"more records than any answer holds", withCount(2960u * 1025u, one.repeated(1025))},
    };
    for (const Case& c : cases) {
        service.reply = c.reply;
        ASSERT_TRUE(pollOnce(*client, service)) << c.what;
        // The count stays at the fixture's 1 through all the cases, so an answer wrongly accepted
        // is named by its own message.
        EXPECT_EQ(spy->count(), 1) << c.what;
        EXPECT_EQ(client->hosts(), base) << c.what;
    }
    // The most the client takes: 1024 records.
    const QList<cODHostRecord> many(1024, other.first());
    service.reply = odreply::build(many);
    ASSERT_TRUE(pollOnce(*client, service));
    EXPECT_EQ(spy->count(), 2);
    EXPECT_EQ(client->hosts().size(), 1024);
}

// Which bytes of a record count as a change of the list.
TEST_F(ODAdaptorTest, ChangeDetectionLooksAtTheListedFieldsOnly)
{
    struct Case
    {
        size_t offset;
        bool signalled;
    };
    // Offsets sit on both sides of field edges. The name takes bytes 0 to 31 and the address 249
    // to 760, so 31 and 760 must signal while 32 and 761 must not.
    const std::vector<Case> cases = {
        {0, true},     {31, true},    {48, true},    {111, true},   {248, true},  {249, true},
        {760, true},   {784, true},   {787, true},   {788, true},   {1056, true}, {1060, true},
        {1328, true},  {1332, true},  {1600, true},  {1604, true},  {1607, true}, {32, false},
        {40, false},   {112, false},  {116, false},  {247, false},  {761, false}, {792, false},
        {1064, false}, {1872, false}, {1876, false}, {2959, false}, {783, false},
    };
    // Texts that fill their fields up to the last byte before the field's end.
    QList<cODHostRecord> current = base;
    // 31 characters leave byte 31 as the closing zero. Changing that byte makes the name 32 long,
    // which is how the last byte of a text field comes to matter.
    current[0].setName(QString(31, 'n'));
    current[0].setType(QByteArray(63, 't'));
    current[0].setAddress(QString(511, 'a'));
    service.reply = odreply::build(current);
    ASSERT_TRUE(pollOnce(*client, service));
    // One signal from the fixture and one for the long texts just served.
    int expected = 2;
    ASSERT_EQ(spy->count(), expected);
    for (const Case& c : cases) {
        QByteArray bytes = current.at(0).toBytes();
        // XOR with a nonzero value changes the byte whatever it held, and turns a zero into 0x5A.
        bytes[qsizetype(c.offset)] = char(bytes.at(qsizetype(c.offset)) ^ 0x5A);
        // Changes pile up in current, so each answer differs from the one before it in a single
        // byte.
        current[0] = *cODHostRecord::fromBytes(bytes);
        service.reply = odreply::build(current);
        ASSERT_TRUE(pollOnce(*client, service)) << c.offset;
        if (c.signalled)
            ++expected;
        EXPECT_EQ(spy->count(), expected) << "offset " << c.offset;
        // The new list is kept either way.
        EXPECT_EQ(client->hosts(), current) << c.offset;
    }
}

TEST_F(ODAdaptorTest, TextsCompareUpToTheirEnd)
{
    QList<cODHostRecord> current = base;
    QByteArray bytes = current.at(0).toBytes();
    bytes[20] = 'x';        // behind the name's zero byte
    bytes[249 + 100] = 'y'; // behind the address's zero byte
    current[0] = *cODHostRecord::fromBytes(bytes);
    service.reply = odreply::build(current);
    ASSERT_TRUE(pollOnce(*client, service));
    // "Bus 12" ends at byte 6 and the address at 249 + 14 = 263, so bytes 20 and 349 lie beyond
    // both texts and cause no signal.
    EXPECT_EQ(spy->count(), 1);

    // A name that fills its whole field has no zero: it ends at the field's width.
    cODHostRecord full = base.at(0);
    QByteArray fb = full.toBytes();
    for (int i = 0; i < 32; ++i)
        fb[i] = 'N';
    full = *cODHostRecord::fromBytes(fb);
    // Reading must stop at 32 bytes and not run on into the next field.
    EXPECT_EQ(full.rawName(), QByteArray(32, 'N'));
    service.reply = odreply::build({full, base.at(1)});
    ASSERT_TRUE(pollOnce(*client, service));
    EXPECT_EQ(spy->count(), 2);
    EXPECT_EQ(client->hostName("10.0.0.12:5049"), QString(32, 'N'));
}

TEST_F(ODAdaptorTest, CountChangeSignals)
{
    // The remaining record is unchanged, so the signal comes from the length going from 2 to 1.
    service.reply = odreply::build({base.at(0)});
    ASSERT_TRUE(pollOnce(*client, service));
    EXPECT_EQ(spy->count(), 2);
    EXPECT_EQ(client->hosts().size(), 1);
}

TEST(ODAdaptorRequest, AddHostSendsTheFixedDatagram)
{
    const quint16 port = freeLoopbackPort();
    QUdpSocket service;
    // Bound before the client exists, so its datagram has a receiver.
    ASSERT_TRUE(service.bind(QHostAddress::LocalHost, port));
    cODAdaptor::Endpoint e;
    e.address = QHostAddress(QHostAddress::LocalHost);
    e.port = port;
    // Nothing accepts TCP on this port, and a path that does not exist keeps the client from
    // starting a service.
    e.program = "/nonexistent/divudezu";
    cODAdaptor client(e);

    // Returns an empty array on timeout, so the checks that follow fail instead of hanging.
    auto receive = [&service]() -> QByteArray {
        if (!QTest::qWaitFor([&] { return service.hasPendingDatagrams(); }, ovtest::kPatienceMs))
            return {};
        return service.receiveDatagram().data();
    };
    const QByteArray head = QByteArray::fromHex("ef00fec001000000");

    client.addHost("10.0.0.5:5049");
    QByteArray d = receive();
    ASSERT_EQ(d.size(), 520);
    EXPECT_EQ(d.left(8), head);
    EXPECT_EQ(d.mid(8, 13), "10.0.0.5:5049");
    // 8 bytes of head and 13 of address leave 520 - 21 = 499 bytes, all zero.
    EXPECT_EQ(d.mid(21), QByteArray(499, '\0'));

    client.addHost("");
    d = receive();
    EXPECT_EQ(d, head + QByteArray(512, '\0'));

    // 600 characters are cut to 511, which keeps the last of the 512 text bytes zero.
    client.addHost(QString(600, 'h'));
    d = receive();
    ASSERT_EQ(d.size(), 520);
    EXPECT_EQ(d.mid(8, 511), QByteArray(511, 'h'));
    EXPECT_EQ(d.at(519), '\0');
    EXPECT_EQ(odrequest::parseAddHost(d), QByteArray(511, 'h'));
}

// Nothing listens: the client starts the service program and reads its list after the retry.
TEST(ODAdaptorService, StartsTheServiceWhenTheConnectionIsRefused)
{
    const QString program = ovtest::binDir() + "/divudezu";
    ASSERT_TRUE(QFile::exists(program));
    const quint16 port = freeLoopbackPort();
    const QString list = ovtest::tempDir() + "/hosts";
    QDir().mkpath(ovtest::tempDir());
    {
        // The braces close the file, so its line is on disk before the service reads it.
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("127.0.0.9:1;Started by the client;type:Karn,ver:32\n");
    }
    cODAdaptor::Endpoint e;
    e.address = QHostAddress(QHostAddress::LocalHost);
    e.port = port;
    e.program = program;
    // The service gets the same port as the client, so the client's retry finds it.
    e.arguments = {"--port", QString::number(port), "--list", list, "--exit-after", "60"};
    QList<qint64> started;
    cODAdaptor client(e);
    QObject::connect(&client, &cODAdaptor::serviceStarted, [&started](qint64 pid) { started << pid; });
    QSignalSpy spy(&client, &cODAdaptor::update);
    const bool listed = QTest::qWaitFor([&] { return client.hosts().size() == 1; }, ovtest::kPatienceMs);
    // The constructor's first poll is refused before the connection above exists.
    if (client.servicePid() > 0 && !started.contains(client.servicePid()))
        started.prepend(client.servicePid());
    // Processes are ended before the assertion below, which would leave the test and keep them
    // running.
    for (qint64 pid : std::as_const(started))
        ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(listed);
    EXPECT_FALSE(started.isEmpty());
    // Later polls may have read the same list again, but an unchanged list does not signal.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(client.hostName("127.0.0.9:1"), "Started by the client");
}

} // namespace
