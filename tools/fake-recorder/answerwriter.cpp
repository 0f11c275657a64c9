#include "tools/fake-recorder/answerwriter.h"

#include "tools/fake-recorder/fakerecorder.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

cAnswerWriter::cAnswerWriter(QTcpSocket* socket, cFakeRecorder* recorder, QObject* parent)
    : QObject(parent), mSocket(socket), mRecorder(recorder)
{
    connect(mSocket, &QTcpSocket::bytesWritten, this, [this] {
        if (mItems.empty() && mSocket->bytesToWrite() == 0)
            emit drained();
    });
}

void cAnswerWriter::write(const QByteArray& bytes, eKind kind)
{
    if (mStalled)
        return;
    TItem item{bytes, kind};
    if (kind == eKind::Archive) {
        const auto fault = mRecorder->takeArchiveFault();
        if (fault != cFakeRecorder::eArchiveFault::None) {
            const int at = mRecorder->faults().cutAt;
            item.cut = at >= 0 ? std::min<qsizetype>(at, bytes.size()) : bytes.size() / 2;
            item.closeAtCut = fault == cFakeRecorder::eArchiveFault::Close;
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
    return n - mSent;
}

void cAnswerWriter::schedule(int ms)
{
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
    while (!mItems.empty() && !mStalled) {
        TItem& item = mItems.front();
        const bool slowed = item.kind == eKind::Answer || item.kind == eKind::Archive;
        if (slowed && faults.slowMs > 0 && !item.delayed) {
            item.delayed = true;
            schedule(faults.slowMs);
            return;
        }
        const qsizetype end = item.cut >= 0 ? item.cut : item.bytes.size();
        while (mSent < end) {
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
        if (item.cut >= 0) {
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
    if (mItems.empty() && mSocket->bytesToWrite() == 0)
        emit drained();
}
