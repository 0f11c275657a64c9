#pragma once

#include "tools/fake-recorder/faults.h"
#include "tools/fake-recorder/recorderarchive.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QTcpServer;
class cRecorderService;
class cRecorderSession;

// A simulated recorder: it serves archive files on an address and port with the recorder
// protocol's common layer and its archive, event and live services, and has fault switches for
// tests. It lives in one thread; its statistics may be read from any.
class cFakeRecorder : public QObject
{
    Q_OBJECT
public:
    struct TConfig
    {
        QHostAddress address{QStringLiteral("127.0.0.2")};
        quint16 port = 5049; // 0: any free port
        QStringList archives;
        QString login = QStringLiteral("admin");
        QString digest;        // MD5 of the password, 32 lower-case hexadecimal digits
        bool anyLogin = false; // accept every login
        TRecorderFaults faults;
        bool verbose = false; // notes go to the standard error as they happen
    };
    struct TStats
    {
        int connections = 0; // accepted so far
        int open = 0;        // open now
        int accepted = 0;    // logins
        int refused = 0;
        int garbled = 0;    // logins answered with garbage
        int reselected = 0; // selector bytes written again before a login after a refusal
        std::map<int, int> bySelector; // logged-in connections per service
        QList<QByteArray> commands;    // every command line, "<selector> <line>"
        QList<QByteArray> ptz;         // PTZ commands as written, with CR LF
        QStringList notes;
    };
    enum class eArchiveFault
    {
        None,
        Stall,
        Endless,
        Close,
    };
    using tServiceMaker = std::function<std::unique_ptr<cRecorderService>(cRecorderSession&)>;

    explicit cFakeRecorder(QObject* parent = nullptr);
    ~cFakeRecorder() override;

    // Loads the archives and listens; in the thread the recorder lives in.
    bool start(const TConfig& config, QString& error);
    quint16 port() const { return mPort; }
    QHostAddress address() const { return mConfig.address; }

    // Services by selector; later services register here.
    void addService(uint8_t selector, tServiceMaker maker);
    bool hasService(uint8_t selector) const;
    std::unique_ptr<cRecorderService> makeService(uint8_t selector, cRecorderSession& session);

    const cRecorderArchive& archive() const { return mArchive; }
    TRecorderFaults faults() const;
    void setFaults(const TRecorderFaults& faults);

    // Used by the sessions.
    bool checkLogin(const QString& login, const QString& digest);
    // The garbage that answers this login instead of the answer (empty: none).
    QByteArray takeLoginGarbage();
    eArchiveFault takeArchiveFault();
    void sessionOpened();
    void noteReselected();
    void sessionClosed();
    void noteCommand(uint8_t selector, const QByteArray& line);
    void notePtz(const QByteArray& command);
    void note(const QString& line);

    TStats stats() const;

private:
    void onConnection();

    TConfig mConfig;
    cRecorderArchive mArchive;
    QTcpServer* mServer = nullptr;
    quint16 mPort = 0;
    std::map<uint8_t, tServiceMaker> mServices;
    mutable std::mutex mMutex; // guards the faults and the statistics
    TRecorderFaults mFaults;
    TStats mStats;
};

// MD5 of a password's UTF-8 bytes as 32 lower-case hexadecimal digits.
QString passwordDigest(const QString& password);
