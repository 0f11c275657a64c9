/*
 * Turns a finished login into an endless stream: the archive's header once, then chunk after
 * chunk, driven either by a timer or by the writer running dry. Both drivers call the same send
 * step, which advances the chunk counter and the stream clock. Lines from the client are only
 * recorded and do not alter the stream.
 */
#include "tools/fake-recorder/liveservice.h"

#include "tools/fake-recorder/fakerecorder.h"
#include "tools/fake-recorder/recordersession.h"

#include <QDateTime>
#include <QTimer>

cLiveService::cLiveService(cRecorderSession& session) : cRecorderService(session) {}

void cLiveService::onLoggedIn()
{
    mTime = uint32_t(QDateTime::currentSecsSinceEpoch());
    mSession.answer(mSession.recorder().archive().liveHeader(), cAnswerWriter::eKind::Stream);
    const int pace = mSession.recorder().faults().livePaceMs;
    if (pace > 0) {
        mPace = new QTimer(this);
        connect(mPace, &QTimer::timeout, this, &cLiveService::sendChunk);
        mPace->start(pace);
        // The timer first fires after a full pace, so the first chunk is sent by hand.
        sendChunk();
    } else {
        // As fast as the client reads: the next chunk once the last has gone out.
        connect(&mSession.writer(), &cAnswerWriter::drained, this, &cLiveService::sendChunk);
        sendChunk();
    }
}

void cLiveService::sendChunk()
{
    const cRecorderArchive& archive = mSession.recorder().archive();
    mSession.answer(archive.liveChunk(mChunk, mTime), cAnswerWriter::eKind::Stream);
    ++mChunk;
    // The stream clock moves three seconds per chunk whatever the pace, so with a pace of 0 it can
    // run ahead of the wall clock.
    mTime += 3;
}

void cLiveService::onCommand(const QByteArray& line)
{
    cFakeRecorder& recorder = mSession.recorder();
    recorder.noteCommand(mSession.selector(), line);
    if (line.startsWith("PTZ_"))
        recorder.notePtz(line + "\r\n");
    else
        mSession.note("unknown live command: " + QString::fromLatin1(line));
}
