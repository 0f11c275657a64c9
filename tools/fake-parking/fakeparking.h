#pragma once

#include "tools/fake-parking/filestore.h"
#include "tools/fake-parking/parkingfaults.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

class OnLineRecord;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

// A simulated parking recorder: the parking port with its stream of 192-byte pass records and
// one-byte commands, the file-transfer port with single-file GET and PUT, and the datagrams of
// the large-number display. It lives in one thread; its statistics may be read from any.
class cFakeParking : public QObject
{
    Q_OBJECT
public:
    struct TConfig
    {
        QHostAddress address{QStringLiteral("127.0.0.2")};
        quint16 parkingPort = 3333; // 0: any free port
        quint16 filePort = 5058;    // 0: any free port
        QString deviceId = QStringLiteral("FAKE-PARKING");
        QString dataPath = QStringLiteral("/mnt/usb");
        QHostAddress udpTarget; // null: no datagrams
        quint16 udpPort = 3333;
        int snapshotEveryMs = 0; // 0: the snapshot file is not renewed
        QString snapshotPath = QStringLiteral("/tmp/video0.jpeg");
        TParkingFaults faults;
        bool verbose = false;
    };
    struct TStats
    {
        int parkingConnections = 0; // accepted so far
        int streams = 0;            // parking connections open now
        int fileConnections = 0;
        int refused = 0;
        int keepAlives = 0;
        int barrierOpens = 0;
        int accessReloads = 0;
        int otherBytes = 0;
        int recordsSent = 0;
        int datagrams = 0;
        QStringList gets; // recorder paths asked for
        QStringList puts; // recorder paths stored
        QStringList notes;
    };

    explicit cFakeParking(QObject* parent = nullptr);
    ~cFakeParking() override;

    bool start(const TConfig& config, QString& error);
    quint16 parkingPort() const { return mParkingPort; }
    quint16 filePort() const { return mFilePort; }
    QHostAddress address() const { return mConfig.address; }

    // The recorder path of a pass photo: <data path>/jpegdata/<photo file name>.
    QString photoPathFor(const OnLineRecord& record) const;
    // Reports a pass: its photo becomes visible photoDelayMs later (never when empty), the
    // record goes to every stream connection and, when set, as a datagram.
    void sendPass(const OnLineRecord& record, const QByteArray& photo, int photoDelayMs = 0);
    cParkingFileStore& files() { return mFiles; }

    TParkingFaults faults() const;
    void setFaults(const TParkingFaults& faults);
    TStats stats() const;

    // A small JPEG picture of a colour, for photos and snapshots.
    static QByteArray picture(int seed);

private:
    void onParkingConnection();
    void onFileConnection();
    void onParkingBytes(QTcpSocket* socket);
    void onFileLine(QTcpSocket* socket);
    void answerGet(QTcpSocket* socket, const QString& path);
    void startPut(QTcpSocket* socket, const QString& path, qint64 length);
    void writeRecord(QTcpSocket* socket, const QByteArray& bytes);
    void sendDatagrams(const QByteArray& bytes);
    bool refuseNext();
    // Takes one from a fault count; true when the fault applies now.
    bool take(int TParkingFaults::*field);
    int cutOf(int size) const;
    void note(const QString& line);

    TConfig mConfig;
    QTcpServer* mParking = nullptr;
    QTcpServer* mFileServer = nullptr;
    QUdpSocket* mUdp = nullptr;
    QTimer* mSnapshots = nullptr;
    quint16 mParkingPort = 0;
    quint16 mFilePort = 0;
    QList<QTcpSocket*> mStreams;
    cParkingFileStore mFiles;
    int mSnapshotSeed = 0;
    mutable std::mutex mMutex; // guards faults and statistics
    TParkingFaults mFaults;
    TStats mStats;
};
