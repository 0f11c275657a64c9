/*
 * Moves one file per connection with blocking socket calls. fetch() and put() share the same
 * course: check the path, connect, send a one-line request, wait for the one-line reply, then pass
 * the bytes in blocks of up to 1024 and disconnect. A failing step goes through fail(), which
 * stores the error text, closes the connection and returns false. get() and getInto() differ only
 * in where fetch() writes.
 */
#include "apps/parking/link/getfile.h"

#include "apps/parking/settings/parkingsettings.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <array>

namespace {

constexpr int kWaitStepMs = 10;
constexpr int kStallLimitMs = 500; // a block must be complete within 51 waits
constexpr int kPutCloseWaitMs = 30000;

// A recorder path is one line of the request: no line breaks or other control characters,
// which would start a second request on the same connection.
bool isPlainPath(const QString& path)
{
    for (QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return !path.isEmpty();
}

// Without a settings object the fixed port applies.
int transferPort()
{
    Settings* s = Settings::instance();
    return s ? s->fileTransferPort() : 5058;
}

} // namespace

GetFile::GetFile(const QString& address, const QString& localFile, QObject* parent)
    : QTcpSocket(parent), mAddress(address), mLocalFile(localFile)
{
}

GetFile::~GetFile()
{
    // disconnectFromHost() first sends what is still buffered, so an upload gets its own, separate
    // time limit for closing.
    if (state() != QAbstractSocket::UnconnectedState) {
        disconnectFromHost();
        if (state() != QAbstractSocket::UnconnectedState)
            waitForDisconnected(mUploading ? kPutCloseWaitMs : mTimeoutMs);
    }
}

bool GetFile::fail(const QString& text, int closeWaitMs)
{
    // An empty text means the socket's own error, which is read before the disconnect can change
    // it.
    mError = text.isEmpty() ? errorString() : text;
    if (state() != QAbstractSocket::UnconnectedState) {
        disconnectFromHost();
        // With nothing left to send the socket may already be unconnected here, and then there is
        // nothing to wait for.
        if (state() != QAbstractSocket::UnconnectedState)
            waitForDisconnected(closeWaitMs);
    }
    return false;
}

bool GetFile::connectPort()
{
    // Drops a connection left from an earlier transfer, so that its unread bytes can't be taken
    // for the new reply.
    if (state() != QAbstractSocket::UnconnectedState)
        abort();
    connectToHost(mAddress, quint16(transferPort()), QIODevice::ReadWrite);
    return waitForConnected(mTimeoutMs);
}

bool GetFile::sendLine(const QByteArray& line)
{
    const qint64 written = write(line);
    if (written < line.size())
        mError = errorString();
    // No event loop is needed to send the line: these waits push the buffered bytes out.
    while (bytesToWrite() > 0 && state() == QAbstractSocket::ConnectedState)
        if (!waitForBytesWritten(mTimeoutMs))
            break;
    return written == line.size();
}

bool GetFile::waitReplyLine(QString& why)
{
    QElapsedTimer clock;
    clock.start();
    // The buffer is checked before the state, so a line that arrived just before the recorder
    // closed is still accepted.
    while (!canReadLine()) {
        // Stops a peer that keeps sending without a line break from filling the memory until the
        // time-out.
        if (bytesAvailable() > kMaxReplyLine) {
            why = tr("Can't download proper data");
            return false;
        }
        if (state() != QAbstractSocket::ConnectedState) {
            why = errorString();
            return false;
        }
        if (clock.elapsed() > mTimeoutMs) {
            why = tr("Connection timeout");
            return false;
        }
        waitForReadyRead(kWaitStepMs);
    }
    return true;
}

bool GetFile::waitBuffered(qint64 need, QString& why)
{
    // Counts waits at their full 10 ms, even those that end early with data. It starts at zero for
    // each block, so the limit holds per block and not for the whole file.
    int waited = 0;
    while (bytesAvailable() < need && state() == QAbstractSocket::ConnectedState) {
        if (waited > kStallLimitMs) {
            why = QStringLiteral("Timeout when reading file from karn");
            return false;
        }
        waitForReadyRead(kWaitStepMs);
        waited += kWaitStepMs;
    }
    // Data that came before the recorder closed still counts.
    if (bytesAvailable() < need) {
        why = errorString();
        return false;
    }
    return true;
}

bool GetFile::get(const QString& remotePath)
{
    return fetch(remotePath, nullptr);
}

bool GetFile::getInto(const QString& remotePath, QIODevice& sink)
{
    return fetch(remotePath, &sink);
}

bool GetFile::fetch(const QString& remotePath, QIODevice* sink)
{
    mUploading = false;
    // Nothing is connected yet, so there is no closing to wait for.
    if (!isPlainPath(remotePath))
        return fail(tr("Invalid file name"), 0);
    if (!connectPort())
        return fail(tr("Connection timeout"), mTimeoutMs);
    sendLine(QStringLiteral("GET_IMMEDIATE_FILE:%1\r\n").arg(remotePath).toLocal8Bit());

    QString why;
    if (!waitReplyLine(why))
        return fail(why, mTimeoutMs);
    QByteArray line = readLine(kMaxReplyLine + 1);
    if (line.isEmpty())
        qDebug() << "FileTransfer response not valid!!!" << bytesAvailable() << state();
    line.replace('\r', QByteArray()).replace('\n', QByteArray());
    if (line.startsWith("Error"))
        return fail(tr("Can't download proper data"), mTimeoutMs);
    qint64 length = 0;
    if (!line.isEmpty()) {
        bool ok = false;
        // "File size=1500" leaves 1500; text that is no number, a negative size or one above
        // kMaxFileSize ends the transfer before any byte is written.
        length = line.replace("File size=", QByteArray()).trimmed().toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxFileSize)
            return fail(tr("Can't download proper data"), mTimeoutMs);
    }

    // A download goes to a file of its own beside the target and takes the target's name only
    // whole: whoever reads the target meanwhile (a photo shown while a retry fetches it again)
    // sees the old file or the complete new one, and a cut download leaves nothing behind.
    QSaveFile file(mLocalFile);
    // With a caller's sink the save file is never opened, and the isOpen() test below then skips
    // the commit.
    if (!sink) {
        if (!file.open(QIODevice::WriteOnly))
            return fail(mLocalFile + QStringLiteral(": ") + file.errorString(), mTimeoutMs);
        sink = &file;
    }
    std::array<char, kBlock> buffer;
    // A length of 1500 is read as one block of 1024 and one of 476, so read() isn't asked for more
    // than the announced bytes.
    for (qint64 left = length; left > 0;) {
        const qint64 part = qMin<qint64>(left, kBlock);
        if (!waitBuffered(part, why))
            return fail(why, mTimeoutMs);
        const qint64 got = read(buffer.data(), part);
        if (got != part || sink->write(buffer.data(), part) != part)
            return fail(sink->errorString(), mTimeoutMs);
        left -= part;
    }
    // Only commit() puts the data under the target's name; the returns above leave without it, and
    // QSaveFile then discards what was written.
    if (file.isOpen() && !file.commit())
        return fail(mLocalFile + QStringLiteral(": ") + file.errorString(), mTimeoutMs);
    disconnectFromHost();
    if (state() != QAbstractSocket::UnconnectedState)
        waitForDisconnected(mTimeoutMs);
    return true;
}

bool GetFile::drainWrites()
{
    // A connection lost with bytes still buffered counts as a failure, as does a wait that times
    // out.
    while (bytesToWrite() > 0) {
        if (state() != QAbstractSocket::ConnectedState || !waitForBytesWritten(mTimeoutMs))
            return false;
    }
    return true;
}

bool GetFile::put(const QString& remotePath)
{
    // Set before the first step that can fail, because the destructor picks its closing wait by
    // this flag.
    mUploading = true;
    if (!isPlainPath(remotePath))
        return fail(tr("Invalid file name"), 0);
    if (!connectPort())
        return fail(QString(), kPutCloseWaitMs);
    QFile file(mLocalFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(mLocalFile + QStringLiteral(": ") + file.errorString(), kPutCloseWaitMs);
    // The size is taken once and announced, so the loop below must send exactly this many bytes,
    // even if the file grows meanwhile.
    const qint64 length = file.size();
    sendLine(QStringLiteral("PUT_IMMEDIATE_FILE:%1,%2\r\n").arg(remotePath).arg(length).toLocal8Bit());

    QString why;
    if (!waitReplyLine(why))
        return fail(why, kPutCloseWaitMs);
    QByteArray line = readLine(kMaxReplyLine + 1);
    line.replace('\r', QByteArray()).replace('\n', QByteArray());
    // Here the recorder's own line becomes the error text, while fetch() reports a general one.
    if (line.startsWith("Error"))
        return fail(QString::fromLocal8Bit(line), kPutCloseWaitMs);

    std::array<char, kBlock> buffer;
    for (qint64 left = length; left > 0;) {
        const qint64 part = qMin<qint64>(left, kBlock);
        if (state() != QAbstractSocket::ConnectedState)
            return fail(QString(), kPutCloseWaitMs);
        // A file that shrank under the upload would leave the recorder short of the announced bytes.
        if (file.read(buffer.data(), part) != part)
            return fail(mLocalFile + QStringLiteral(": ") + file.errorString(), kPutCloseWaitMs);
        if (write(buffer.data(), part) != part)
            return fail(QString(), kPutCloseWaitMs);
        // The bytes must really leave: an upload cut by the recorder is a failed one.
        if (!drainWrites())
            return fail(QString(), kPutCloseWaitMs);
        left -= part;
    }
    file.close();
    disconnectFromHost();
    if (state() != QAbstractSocket::UnconnectedState)
        waitForDisconnected(kPutCloseWaitMs);
    return true;
}
