// The discovery service program against simulated recorders on 127.0.0.2 and up, read through
// the system's own discovery client.
#include "devicelogin/odadaptor.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

// Finds a number that is free for TCP and UDP alike, since the service answers connections and
// takes datagrams on the same port. The system proposes a TCP port and the same number is then
// tried for UDP. Both sockets close on return, leaving the port to the service; 0 means that fifty
// attempts failed.
inline quint16 freeLoopbackPort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            continue;
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, probe.serverPort()))
            return probe.serverPort();
    }
    return 0;
}

// LENGTH counts the bytes after its own line: "KARN_ANSWER=OK" is 14 characters and the line end
// makes 16. With ERROR it is 17 and 2, so 19.
const QByteArray kOk = "LENGTH=16\r\nKARN_ANSWER=OK\r\n";
const QByteArray kRefused = "LENGTH=19\r\nKARN_ANSWER=ERROR\r\n";

// A recorder that answers the login exchange with a fixed answer (or not at all).
class cFakeRecorder : public QObject
{
public:
    cFakeRecorder(const char* ip, QByteArray answer) : mAnswer(std::move(answer))
    {
        EXPECT_TRUE(mServer.listen(QHostAddress(QString::fromLatin1(ip)), 0)) << ip;
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = mServer.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                // Each connection has its own buffer, kept alive by the handler that captured it
                // and released when the socket goes.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    // The login may arrive in parts. It is complete at its second line end, after
                    // the LOGIN and PASS lines; only then is it recorded and answered. An empty
                    // answer records the login and stays silent, which leaves the caller to its
                    // timeout.
                    if (buffer->count("\r\n") == 2) {
                        received.append(*buffer);
                        if (!mAnswer.isEmpty())
                            s->write(mAnswer);
                    }
                });
            }
        });
    }
    QString address() const
    {
        return mServer.serverAddress().toString() + ":" + QString::number(mServer.serverPort());
    }

    QList<QByteArray> received;

private:
    QTcpServer mServer;
    QByteArray mAnswer;
};

// Each test writes its list file first and then starts the service, which runs as a separate
// process on a port chosen for that test. The simulated recorders live in the test's own thread
// and answer only while its event loop runs, so waits for probe results have to keep that loop
// turning.
class DivudezuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        QDir().mkpath(ovtest::tempDir());
        listFile = ovtest::tempDir() + "/hosts-" + QString::number(port);
        // A port number can come round again, so a list left by an earlier run is removed.
        QFile::remove(listFile);
        cODAdaptor::Endpoint e;
        e.address = QHostAddress(QHostAddress::LocalHost);
        e.port = port;
        // No program lies at this path, so whatever answers the client is the process started by
        // startService.
        e.program = "/nonexistent/divudezu";
        client = std::make_unique<cODAdaptor>(e);
    }
    void TearDown() override
    {
        client.reset();
        stopService();
    }

    void writeList(const QByteArray& text)
    {
        QFile f(listFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The second-instance test passes the same arguments, so that both processes want the same
    // port and list.
    QStringList serviceArgs() const
    {
        return {"--port", QString::number(port), "--list", listFile,       "--probe-interval",
                "200",    "--probe-timeout",     "500",    "--exit-after", "120"};
    }
    // Returns when the process exists, which may be before it listens; waitServing covers the
    // rest.
    void startService()
    {
        service = std::make_unique<QProcess>();
        service->start(ovtest::binDir() + "/divudezu", serviceArgs());
        ASSERT_TRUE(service->waitForStarted(10000));
    }
    // Asks politely, then kills after five seconds, and waits both times so that the old process
    // is normally gone before a restart needs its port. With no service running it does nothing,
    // which lets TearDown call it in any case.
    void stopService()
    {
        if (!service)
            return;
        service->terminate();
        if (!service->waitForFinished(5000)) {
            service->kill();
            service->waitForFinished(5000);
        }
        service.reset();
    }

    // One whole answer of the service, read by hand; empty when it does not answer.
    QByteArray fetch() const
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(200))
            return {};
        // The service closes the connection after its answer; a loaded machine may take its time.
        QByteArray reply;
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(30000))
            reply += s.readAll();
        // Bytes that arrive together with the close can still be in the buffer when the loop ends,
        // so they are picked up here.
        return reply + s.readAll();
    }
    // True once the service runs its event loop: it has answered a connection.
    bool waitServing()
    {
        // Four bytes are the length field at the head of an answer, which is sent even when the
        // list is empty.
        return QTest::qWaitFor([&] { return fetch().size() >= 4; }, ovtest::kPatienceMs);
    }

    // Polls the service until the list it serves satisfies `ok`.
    template <class Pred> bool waitForList(Pred ok, int ms = ovtest::kPatienceMs)
    {
        return QTest::qWaitFor(
            [&] {
                if (ok(client->hosts()))
                    return true;
                // Makes the client ask again now. The wait that follows runs the event loop, which
                // both the client's reply and the simulated recorders depend on.
                client->timeout();
                QTest::qWait(100);
                return ok(client->hosts());
            },
            ms);
    }
    // The result points into the list passed in and is valid only as long as that list; null means
    // no host has exactly this address.
    static const cODHostRecord* byAddress(const QList<cODHostRecord>& hosts, const QString& address)
    {
        for (const cODHostRecord& h : hosts) {
            if (h.address() == address)
                return &h;
        }
        return nullptr;
    }

    quint16 port = 0;
    QString listFile;
    std::unique_ptr<cODAdaptor> client;
    std::unique_ptr<QProcess> service;
};

TEST_F(DivudezuTest, ServesListedHostsWithTheirProbedState)
{
    cFakeRecorder accepting("127.0.0.2", kOk);
    cFakeRecorder refusing("127.0.0.3", kRefused);
    cFakeRecorder silent("127.0.0.5", {});
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress("127.0.0.4"), 0));
    const QString closedAddress = "127.0.0.4:" + QString::number(closed.serverPort());
    // Taking a port and letting it go yields an address where a probe is refused.
    closed.close();

    // Five entries make four hosts, because the last repeats the first address. The first one's
    // name must survive, and the markup in the second name must come through as plain text,
    // unchanged.
    writeList("# test recorders\n" + accepting.address().toUtf8() + ";Bus 12;type:Karn,ver:32\n" +
              refusing.address().toUtf8() + ";<b>Depot</b>\n" + closedAddress.toUtf8() + "\n" +
              silent.address().toUtf8() + ";Silent\n" + accepting.address().toUtf8() + ";duplicate\n");
    startService();

    // Hosts keep the order of the list file. State 1 belongs to the recorder that accepts the
    // login and 2 to the one that answers with an error.
    auto settled = [&](const QList<cODHostRecord>& hosts) {
        return hosts.size() == 4 && hosts[0].state() == 1 && hosts[1].state() == 2;
    };
    ASSERT_TRUE(waitForList(settled));
    // Probes of the closed and the silent recorder fail and leave them offline.
    ASSERT_TRUE(waitForList([&](const QList<cODHostRecord>& hosts) {
        return settled(hosts) && hosts[2].state() == 0 && hosts[3].state() == 0;
    }));
    const QList<cODHostRecord> hosts = client->hosts();
    ASSERT_EQ(hosts.size(), 4);
    EXPECT_EQ(hosts[0].address(), accepting.address());
    EXPECT_EQ(hosts[0].name(), "Bus 12");
    EXPECT_EQ(hosts[0].type(), "type:Karn,ver:32");
    EXPECT_EQ(hosts[1].name(), "<b>Depot</b>");
    EXPECT_EQ(hosts[1].state(), 2);
    EXPECT_EQ(hosts[2].address(), closedAddress);
    EXPECT_EQ(hosts[2].state(), 0);
    EXPECT_EQ(hosts[3].name(), "Silent");
    EXPECT_EQ(hosts[3].state(), 0);
    EXPECT_EQ(client->hostName(accepting.address()), "Bus 12");

    // The probe speaks the recorder protocol's opening: selector byte, then the login text.
    ASSERT_FALSE(accepting.received.isEmpty());
    EXPECT_EQ(accepting.received.first(),
              QByteArray("\x02LOGIN=guest\r\nPASS=d41d8cd98f00b204e9800998ecf8427e\r\n"));
}

TEST_F(DivudezuTest, LearnsHostsFromDatagramsAndTheListFile)
{
    cFakeRecorder first("127.0.0.6", kOk);
    cFakeRecorder second("127.0.0.7", kOk);
    writeList("");
    startService();
    ASSERT_TRUE(waitServing());

    // Datagrams that are not add-host requests are dropped.
    QUdpSocket udp;
    // A request is 520 bytes: the tag from byte 0, the request number from byte 4 and 512 bytes of
    // address from byte 8. Each bad datagram breaks one rule: a damaged tag, another request
    // number, an address with no closing zero, a length of 519, forbidden characters, or no
    // address at all.
    QByteArray wrongTag = odrequest::buildAddHost("127.0.0.9:1");
    wrongTag[0] = 0;
    QByteArray wrongRequest = odrequest::buildAddHost("127.0.0.9:2");
    wrongRequest[4] = 2;
    QByteArray unterminated = odrequest::buildAddHost("");
    unterminated.replace(8, 512, QByteArray(512, 'a'));
    for (const QByteArray& bad :
         {wrongTag, wrongRequest, unterminated, odrequest::buildAddHost("127.0.0.9:3").left(519),
          odrequest::buildAddHost("bad host;name"), odrequest::buildAddHost("")})
        udp.writeDatagram(bad, QHostAddress::LocalHost, port);
    // Sent after the bad ones, so by the time this host shows up as the only one, they have had
    // their chance to be added.
    client->addHost(first.address());

    ASSERT_TRUE(waitForList(
        [&](const QList<cODHostRecord>& hosts) { return hosts.size() == 1 && hosts[0].state() == 1; }));
    EXPECT_EQ(client->hosts()[0].address(), first.address());
    client->addHost(first.address().toUpper()); // already known
    {
        QFile f(listFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A host learned from a datagram is stored as its bare address on a line of its own, with
        // no name field.
        EXPECT_EQ(f.readAll(), first.address().toUtf8() + "\n");
    }

    // A host written into the list file by hand joins at the next round.
    {
        // The stored line ends in a newline, so appended text starts a fresh entry.
        QFile f(listFile);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(second.address().toUtf8() + ";Hand-written\n");
    }
    ASSERT_TRUE(waitForList(
        [&](const QList<cODHostRecord>& hosts) { return hosts.size() == 2 && hosts[1].state() == 1; }));
    EXPECT_EQ(client->hostName(second.address()), "Hand-written");

    // Both are still known after a restart.
    stopService();
    startService();
    ASSERT_TRUE(waitServing());
    // Read by hand from the new process, because the client may still hold the hosts it got before
    // the restart. Only the list file carries them over.
    const auto again = odreply::parse(fetch());
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->size(), 2);
    EXPECT_NE(byAddress(*again, first.address()), nullptr);
    EXPECT_NE(byAddress(*again, second.address()), nullptr);
}

TEST_F(DivudezuTest, SecondInstanceExitsQuietly)
{
    writeList("");
    startService();
    ASSERT_TRUE(waitServing());
    // The first process holds the port, so the second must end by itself within twenty seconds,
    // with code 0 and no output, and leave the first running.
    const ovtest::RunResult second = ovtest::run("divudezu", serviceArgs(), 20000);
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.isEmpty());
    EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();
    EXPECT_EQ(service->state(), QProcess::Running);
}

TEST_F(DivudezuTest, ListensOnLoopbackOnlyAndAnswersInTheClientsForm)
{
    writeList("10.0.0.1;One\n10.0.0.2;Two\n");
    startService();
    ASSERT_TRUE(waitServing());
    QTcpSocket other;
    other.connectToHost(QHostAddress("127.0.0.2"), port);
    EXPECT_FALSE(other.waitForConnected(2000));

    const QByteArray reply = fetch();
    // Two records of 2960 bytes follow a four-byte little-endian length, 5924 bytes in all. The
    // length field holds 5920, as it does not count itself.
    ASSERT_EQ(reply.size(), 4 + 2 * 2960);
    EXPECT_EQ(qFromLittleEndian<quint32>(reply.constData()), 2u * 2960u);
    const auto hosts = odreply::parse(reply);
    ASSERT_TRUE(hosts.has_value());
    EXPECT_EQ(hosts->at(1).name(), "Two");
}

} // namespace
