/*
 * Queues a session's outgoing bytes and feeds them to the socket from a timer, so writing returns
 * at once. Both write methods append an item and schedule a pump, which sends from the front of
 * the queue, keeps its progress in mSent and returns whenever it has to wait. Archive faults are
 * chosen when an answer is queued, while the slow and split settings are read at each pump. A cut
 * is final: it empties the queue, and later writes are dropped.
 */
#include "tools/fake-recorder/answerwriter.h"

#include "tools/fake-recorder/fakerecorder.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

cAnswerWriter::cAnswerWriter(QTcpSocket* socket, cFakeRecorder* recorder, QObject* parent)
    : QObject(parent), mSocket(socket), mRecorder(recorder)
{
    // Endless filler is topped up only as the socket empties, so a slow reader holds it back and
    // memory stays bounded.
    connect(mSocket, &QTcpSocket::bytesWritten, this, [this] {
        if (mEndless)
            schedule(0);
        else if (mItems.empty() && mSocket->bytesToWrite() == 0)
            emit drained();
    });
}

// A fake text record of channel 128: 1,000 bytes in all.
static QByteArray fillerRecord()
{
    QByteArray r(1000, 'f');
    // The length leaves out the four header bytes: 996 is 0x03E4, stored low byte first as E4 03.
    const int length = int(r.size()) - 4;
    r[0] = char(length & 0xFF);
    r[1] = char(length >> 8);
    r[2] = char(0xC0);
    r[3] = char(128);
    r[r.size() - 1] = 0;
    return r;
}

void cAnswerWriter::writeEndless(const QByteArray& bytes, const QByteArray& filler, eKind kind)
{
    if (mStalled)
        return;
    TItem item{bytes, kind};
    item.filler = filler;
    mItems.push_back(std::move(item));
    schedule(0);
}

void cAnswerWriter::write(const QByteArray& bytes, eKind kind)
{
    if (mStalled)
        return;
    TItem item{bytes, kind};
    if (kind == eKind::Archive) {
        // Uses up one count of the fault for each archive answer, even if the answer then waits
        // behind others.
        const auto fault = mRecorder->takeArchiveFault();
        if (fault != cFakeRecorder::eArchiveFault::None) {
            const int at = mRecorder->faults().cutAt;
            // With cutAt 100 an answer of 60 bytes is cut at 60, its full size; with -1 an answer
            // of 1,000 bytes is cut at 500.
            item.cut = at >= 0 ? std::min<qsizetype>(at, bytes.size()) : bytes.size() / 2;
            item.closeAtCut = fault == cFakeRecorder::eArchiveFault::Close;
        }
        if (fault == cFakeRecorder::eArchiveFault::Endless) {
            // The answer without its end marker, then records for ever.
            item.cut = -1;
            item.bytes.chop(std::min<qsizetype>(13, item.bytes.size()));
            item.filler = fillerRecord();
        }
    }
    mItems.push_back(std::move(item));
    schedule(0);
}

qint64 cAnswerWriter::backlog() const
{
    qint64 n = mSocket->bytesToWrite();
    for (const TItem& i : mItems)
        n += i.bytes.size();
    // The sent part of the first item is already counted in the socket's bytes or has left it, so
    // it is taken off. With 1,000 bytes in the item, 300 sent and still in the socket, the backlog
    // is 1,000.
    return n - mSent;
}

void cAnswerWriter::schedule(int ms)
{
    // One timer at a time. A new write during a slow wait therefore does not shorten that wait.
    if (mScheduled)
        return;
    mScheduled = true;
    QTimer::singleShot(ms, this, [this] {
        mScheduled = false;
        pump();
    });
}

void cAnswerWriter::pump()
{
    const TRecorderFaults& faults = mRecorder->faults();
    if (mEndless && (!mSocket->isOpen() || mSocket->state() != QAbstractSocket::ConnectedState)) {
        mEndless = false; // the peer is gone
        mItems.clear();
        mSent = 0;
        return;
    }
    while (!mItems.empty() && !mStalled) {
        TItem& item = mItems.front();
        const bool slowed = item.kind == eKind::Answer || item.kind == eKind::Archive;
        // The flag is set before waiting, so each item waits once and the next pump sends it.
        if (slowed && faults.slowMs > 0 && !item.delayed) {
            item.delayed = true;
            schedule(faults.slowMs);
            return;
        }
        const qsizetype end = item.cut >= 0 ? item.cut : item.bytes.size();
        while (mSent < end) {
            // With splitBytes 4, ten bytes go out as 4, 4 and 2, with a timer between the pieces.
            qsizetype n = end - mSent;
            if (faults.splitBytes > 0)
                n = std::min<qsizetype>(n, faults.splitBytes);
            mSocket->write(item.bytes.constData() + mSent, n);
            mSent += n;
            if (faults.splitBytes > 0 && mSent < end) {
                mSocket->flush();
                schedule(1); // each piece in a read of its own on the other side
                return;
            }
        }
        mSocket->flush();
        if (!item.filler.isEmpty()) {
            if (!mEndless)
                mRecorder->note("an answer that never ends");
            mEndless = mSocket->isOpen() && mSocket->state() == QAbstractSocket::ConnectedState;
            if (!mEndless) {
                mItems.clear(); // the peer is gone
                mSent = 0;
                return;
            }
            // Fills the socket up to 1 MiB and leaves the item at the front. Since mSent already
            // equals its end, the next pump adds only filler.
            while (mSocket->bytesToWrite() < (1 << 20) && mSocket->write(item.filler) > 0) {
            }
            return;
        }
        if (item.cut >= 0) {
            // Copied first, because clearing the queue destroys the item.
            const bool close = item.closeAtCut;
            mRecorder->note(close ? "archive answer cut off; connection closed"
                                  : "archive answer cut off; connection stalls");
            mStalled = true;
            mItems.clear();
            mSent = 0;
            if (close)
                mSocket->disconnectFromHost();
            return;
        }
        mItems.pop_front();
        mSent = 0;
    }
    // Flushing can report bytes as written while their item is still queued, when the handler
    // stays silent, so the signal is needed here too.
    if (mItems.empty() && mSocket->bytesToWrite() == 0)
        emit drained();
}
