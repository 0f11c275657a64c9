/*
 * Plays the recorder's side of two TCP protocols from Qt signals. Parking connections are kept in
 * mStreams: their incoming bytes are only counted, and sendPass writes each record to them and to
 * the optional datagram target. File connections send command lines that read from or store into
 * mFiles, the same store that sendPass and the snapshot timer fill. At fixed points the code asks
 * take() whether a fault applies and then misbehaves on purpose. Faults and statistics share
 * mMutex, which is held only briefly and never while take() or note() is called, as both lock it
 * themselves.
 */
#include "tools/fake-parking/fakeparking.h"

#include "apps/parking/link/parkingcommand.h"
#include "apps/parking/records/onlinerecord.h"
#include "apps/parking/records/parkingfiles.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

namespace {

constexpr int kMaxCommandLine = 4096;
// 64 MiB, or 67108864 bytes; startPut refuses a longer upload.
constexpr qint64 kMaxUpload = qint64(64) << 20;
// An upload's progress is kept in dynamic properties of its socket, so it goes away with the
// connection. A valid kPutState means that a body is being received; its value is the full length
// of the body, not what is left of it.
constexpr char kPutState[] = "putLeft";
constexpr char kPutPath[] = "putPath";
constexpr char kPutData[] = "putData";

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

cFakeParking::cFakeParking(QObject* parent) : QObject(parent) {}

cFakeParking::~cFakeParking() = default;

bool cFakeParking::start(const TConfig& config, QString& error)
{
    mConfig = config;
    {
        std::lock_guard lock(mMutex);
        mFaults = config.faults;
    }
    mParking = new QTcpServer(this);
    mFileServer = new QTcpServer(this);
    if (!mParking->listen(config.address, config.parkingPort)) {
        error = QStringLiteral("parking port: %1").arg(mParking->errorString());
        return false;
    }
    if (!mFileServer->listen(config.address, config.filePort)) {
        error = QStringLiteral("file port: %1").arg(mFileServer->errorString());
        return false;
    }
    // Read back after listen(), because a configured port of 0 lets the system choose one.
    mParkingPort = mParking->serverPort();
    mFilePort = mFileServer->serverPort();
    connect(mParking, &QTcpServer::newConnection, this, &cFakeParking::onParkingConnection);
    connect(mFileServer, &QTcpServer::newConnection, this, &cFakeParking::onFileConnection);
    if (!config.udpTarget.isNull()) {
        mUdp = new QUdpSocket(this);
        // Port 0 takes any free local port; only the target's port is configured.
        mUdp->bind(config.address, 0);
    }
    const QByteArray ini = QStringLiteral("[common]\ndeviceid=%1\n").arg(config.deviceId).toUtf8();
    mFiles.put(QStringLiteral("/etc/streams.ini"), ini);
    if (config.snapshotEveryMs > 0) {
        mSnapshots = new QTimer(this);
        connect(mSnapshots, &QTimer::timeout, this,
                [this] { mFiles.put(mConfig.snapshotPath, picture(++mSnapshotSeed)); });
        // Stored at once, so that a GET before the first timer tick finds a snapshot.
        mFiles.put(mConfig.snapshotPath, picture(0));
        mSnapshots->start(config.snapshotEveryMs);
    }
    return true;
}

QString cFakeParking::photoPathFor(const OnLineRecord& record) const
{
    return mConfig.dataPath + QLatin1Char('/') + QLatin1String(parkingfiles::kPhotoFolder) +
           QLatin1Char('/') + record.photoFileName();
}

QByteArray cFakeParking::picture(int seed)
{
    QImage image(64, 48, QImage::Format_RGB32);
    // Neighbouring seeds lie 47 degrees of hue apart, so successive snapshots can be told apart;
    // seed 8 gives 376 % 360 = 16.
    image.fill(QColor::fromHsv((seed * 47) % 360, 200, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

TParkingFaults cFakeParking::faults() const
{
    std::lock_guard lock(mMutex);
    return mFaults;
}

void cFakeParking::setFaults(const TParkingFaults& faults)
{
    std::lock_guard lock(mMutex);
    mFaults = faults;
}

cFakeParking::TStats cFakeParking::stats() const
{
    std::lock_guard lock(mMutex);
    return mStats;
}

// A count of 0 means the fault is off, a positive count is used up one call at a time, and a
// negative one applies until it is changed. With 2, two calls return true and the third false.
// Call it only where the fault will really be acted on, since asking uses it up.
bool cFakeParking::take(int TParkingFaults::*field)
{
    std::lock_guard lock(mMutex);
    int& left = mFaults.*field;
    if (left == 0)
        return false;
    if (left > 0)
        --left;
    return true;
}

// Gives how many bytes go out before a cut or a stall. A negative cutAt means half, so 96 of 192;
// a cutAt of 500 is limited to the whole 192.
int cFakeParking::cutOf(int size) const
{
    const int cut = faults().cutAt;
    return cut < 0 ? size / 2 : qMin(cut, size);
}

void cFakeParking::note(const QString& line)
{
    {
        std::lock_guard lock(mMutex);
        mStats.notes << line;
    }
    if (mConfig.verbose)
        QTextStream(stderr) << "fake-parking: " << line << Qt::endl;
}

bool cFakeParking::refuseNext()
{
    if (!take(&TParkingFaults::refuseConnections))
        return false;
    // Locked only after take() has returned: std::mutex is not recursive, so holding it across
    // that call would deadlock.
    std::lock_guard lock(mMutex);
    ++mStats.refused;
    return true;
}

void cFakeParking::onParkingConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = mParking->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (refuseNext()) {
            socket->abort();
            continue;
        }
        {
            std::lock_guard lock(mMutex);
            ++mStats.parkingConnections;
            ++mStats.streams;
        }
        mStreams << socket;
        // Runs when the socket object is deleted, which deleteLater puts off until after the
        // disconnect. The pointer serves only as a key here, as the socket is already being
        // destroyed.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            mStreams.removeAll(socket);
            std::lock_guard lock(mMutex);
            --mStats.streams;
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onParkingBytes(socket); });
    }
}

void cFakeParking::onParkingBytes(QTcpSocket* socket)
{
    // Commands are single bytes without framing, so however TCP splits or joins them each byte can
    // be counted alone. The local counters let the lock be taken once per batch.
    const QByteArray bytes = socket->readAll();
    int keepAlives = 0, barriers = 0, reloads = 0, other = 0;
    for (char c : bytes) {
        if (c == parkingcommand::kKeepAlive)
            ++keepAlives;
        else if (c == parkingcommand::kOpenBarrier)
            ++barriers;
        else if (c == parkingcommand::kReloadAccessBase)
            ++reloads;
        else
            ++other;
    }
    std::lock_guard lock(mMutex);
    mStats.keepAlives += keepAlives;
    mStats.barrierOpens += barriers;
    mStats.accessReloads += reloads;
    mStats.otherBytes += other;
}

void cFakeParking::sendPass(const OnLineRecord& record, const QByteArray& photo, int photoDelayMs)
{
    // Stored before the record goes out, so that with no delay a client asking for the photo on
    // receipt of the record finds it.
    if (!photo.isEmpty())
        mFiles.put(record.photoPath(), photo, nowMs() + photoDelayMs);
    QByteArray bytes = record.toBytes();
    if (take(&TParkingFaults::garbageRecords)) {
        // The length stays right and only the content is random. The same bytes also go out as the
        // datagram.
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        note(QStringLiteral("garbage record"));
    }
    // Both faults are taken once per pass, not per connection, so all streams are treated alike.
    // Closing wins, and a stall that is not used then keeps its count.
    const bool close = take(&TParkingFaults::closeMidRecord);
    const bool stall = !close && take(&TParkingFaults::stallRecords);
    for (QTcpSocket* socket : std::as_const(mStreams)) {
        if (close) {
            socket->write(bytes.left(cutOf(bytes.size())));
            socket->flush();
            socket->disconnectFromHost();
        } else if (stall) {
            socket->write(bytes.left(cutOf(bytes.size())));
            // The client may leave before the timer fires; the QPointer turns null when the socket
            // is deleted, and the rest is dropped.
            QPointer<QTcpSocket> guard(socket);
            const QByteArray rest = bytes.mid(cutOf(bytes.size()));
            QTimer::singleShot(faults().stallMs, this, [guard, rest] {
                if (guard)
                    guard->write(rest);
            });
        } else {
            socket->write(bytes);
        }
    }
    {
        std::lock_guard lock(mMutex);
        ++mStats.recordsSent;
    }
    note(QStringLiteral("pass %1 to %2 streams%3")
             .arg(record.number())
             .arg(mStreams.size())
             .arg(close   ? QStringLiteral(", cut and closed")
                  : stall ? QStringLiteral(", stalled")
                          : QString()));
    // Datagrams carry the whole record even when the streams were cut or stalled.
    sendDatagrams(bytes);
}

void cFakeParking::sendDatagrams(const QByteArray& bytes)
{
    if (!mUdp)
        return;
    if (take(&TParkingFaults::oddDatagrams)) {
        // Two datagrams of the wrong size, 100 bytes and, for a 192-byte record, 300, go ahead of
        // the proper one. They are not included in the datagram count.
        mUdp->writeDatagram(bytes.left(100), mConfig.udpTarget, mConfig.udpPort);
        mUdp->writeDatagram(bytes + QByteArray(108, 'x'), mConfig.udpTarget, mConfig.udpPort);
    }
    mUdp->writeDatagram(bytes, mConfig.udpTarget, mConfig.udpPort);
    std::lock_guard lock(mMutex);
    ++mStats.datagrams;
}

void cFakeParking::onFileConnection()
{
    while (QTcpSocket* socket = mFileServer->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (refuseNext()) {
            socket->abort();
            continue;
        }
        {
            std::lock_guard lock(mMutex);
            ++mStats.fileConnections;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onFileLine(socket); });
    }
}

// Serves both states of a file connection: collecting an upload's body while kPutState is set,
// otherwise reading a command line. A body may take many calls, each adding what has come.
void cFakeParking::onFileLine(QTcpSocket* socket)
{
    const QVariant left = socket->property(kPutState);
    if (left.isValid()) {
        // The body of an upload.
        QByteArray data = socket->property(kPutData).toByteArray();
        const qint64 want = left.toLongLong();
        // Reads no more than is missing, so bytes after the body stay in the socket. With 10
        // wanted and 6 held, 4 are taken even if 9 are there.
        data += socket->read(want - data.size());
        socket->setProperty(kPutData, data);
        if (data.size() == want) {
            const QString path = socket->property(kPutPath).toString();
            mFiles.put(path, data);
            // Setting an invalid QVariant removes the property, which returns the connection to
            // reading commands.
            socket->setProperty(kPutState, QVariant());
            {
                std::lock_guard lock(mMutex);
                mStats.puts << path;
            }
            note(QStringLiteral("stored %1 (%2 bytes)").arg(path).arg(data.size()));
        }
        return;
    }
    // A partial line waits for more bytes, but a client that sends over 4096 without a newline is
    // dropped, which bounds the buffering.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxCommandLine)
            socket->abort();
        return;
    }
    const QString line = QString::fromUtf8(socket->readLine(kMaxCommandLine)).trimmed();
    static const QString get = QStringLiteral("GET_IMMEDIATE_FILE:");
    static const QString put = QStringLiteral("PUT_IMMEDIATE_FILE:");
    if (line.startsWith(get)) {
        answerGet(socket, line.mid(get.size()));
    } else if (line.startsWith(put)) {
        const QString rest = line.mid(put.size());
        // Split at the last comma, as the path may hold commas: "/a,b.txt,12" is path "/a,b.txt"
        // with length 12. A missing or unreadable length becomes -1, which startPut refuses.
        const qsizetype comma = rest.lastIndexOf(QLatin1Char(','));
        bool ok = false;
        const qint64 length = comma < 0 ? -1 : rest.mid(comma + 1).toLongLong(&ok);
        startPut(socket, rest.left(comma), ok ? length : -1);
    } else {
        note(QStringLiteral("unknown file command: %1").arg(line.left(80)));
        socket->disconnectFromHost();
    }
}

void cFakeParking::answerGet(QTcpSocket* socket, const QString& path)
{
    {
        std::lock_guard lock(mMutex);
        mStats.gets << path;
    }
    // The first four faults replace the whole answer and come before the lookup, so they apply to
    // missing files too. Each returns, so one request uses up at most one fault.
    if (take(&TParkingFaults::errorAnswers)) {
        socket->write("Error: refused by fault switch\n");
        return;
    }
    if (take(&TParkingFaults::garbageAnswers)) {
        socket->write("%$#garbage#$%\n");
        return;
    }
    if (take(&TParkingFaults::oversizeAnswers)) {
        // One MiB with no newline, for a client that waits for the end of the answer line.
        socket->write(QByteArray(1 << 20, 'A'));
        return;
    }
    if (take(&TParkingFaults::hugeSizeAnswers)) {
        // Announces 2^40 bytes and sends none of them.
        socket->write("File size=1099511627776\n");
        return;
    }
    const auto file = mFiles.get(path, nowMs());
    if (!file) {
        socket->write("Error: no such file\n");
        note(QStringLiteral("no file %1").arg(path));
        return;
    }
    socket->write(QStringLiteral("File size=%1\n").arg(file->size()).toUtf8());
    // The size line already sent promises the whole file. A stall sends part and leaves the
    // connection open, so the client has to time out; the close fault below sends part and hangs
    // up.
    if (take(&TParkingFaults::stallAnswers)) {
        socket->write(file->left(cutOf(int(file->size()))));
        note(QStringLiteral("stalled %1").arg(path));
        return;
    }
    if (take(&TParkingFaults::closeAnswers)) {
        socket->write(file->left(cutOf(int(file->size()))));
        socket->disconnectFromHost();
        note(QStringLiteral("cut %1").arg(path));
        return;
    }
    socket->write(*file);
}

void cFakeParking::startPut(QTcpSocket* socket, const QString& path, qint64 length)
{
    // Checked before the faults, so a malformed request does not use one up.
    if (length < 0 || length > kMaxUpload || path.isEmpty()) {
        socket->write("Error: bad upload request\n");
        return;
    }
    if (take(&TParkingFaults::errorAnswers)) {
        socket->write("Error: upload refused by fault switch\n");
        return;
    }
    if (take(&TParkingFaults::closeAnswers)) {
        // The upload is agreed to and the connection then closed, so the client fails while
        // sending the body; nothing is stored.
        socket->write("OK\n");
        socket->disconnectFromHost();
        return;
    }
    socket->write("OK\n");
    socket->setProperty(kPutPath, path);
    socket->setProperty(kPutData, QByteArray());
    socket->setProperty(kPutState, length);
    // Body bytes that came along with the command may bring no further readyRead, and an empty
    // upload has no body to wait for, so both are handled right away.
    if (length == 0 || socket->bytesAvailable() > 0)
        onFileLine(socket);
}
