/*
 * Answers archive commands by finding a place in the shared archive and sending its chunk, or an
 * empty answer if there is none. The enabled channels belong to this connection and filter its
 * later chunk answers. All channels start enabled and ENABLE_ only adds, so a client narrows the
 * set by sending DISABLE_ALL first. A bad time or index is noted and gets no answer.
 */
#include "tools/fake-recorder/archiveservice.h"

#include "tools/fake-recorder/commandargs.h"
#include "tools/fake-recorder/fakerecorder.h"
#include "tools/fake-recorder/recordersession.h"

#include <QList>

void cArchiveService::onCommand(const QByteArray& line)
{
    cFakeRecorder& recorder = mSession.recorder();
    const cRecorderArchive& archive = recorder.archive();
    recorder.noteCommand(mSession.selector(), line);
    if (line == "GET_START_STOP")
        mSession.answer(archive.startStop());
    else if (line == "GET_FILE_LIST")
        mSession.answer(archive.fileList());
    else if (line == "GET_FILE_LIST_STATE") {
        // The percentage goes out as text, such as "40\n". With the flood fault and less than 100
        // percent, blocks of 4,096 Z bytes follow for as long as the connection takes them.
        const QByteArray state = QByteArray::number(recorder.faults().indexedPercent) + "\n";
        if (recorder.faults().floodNotReady && recorder.faults().indexedPercent < 100)
            mSession.answerEndless(state, QByteArray(4096, 'Z'));
        else
            mSession.answer(state);
    }
    else if (line.startsWith("GET_TIME_"))
        chunkAtTime(line.mid(9), false);
    else if (line.startsWith("GOTO_TIME_"))
        chunkAtTime(line.mid(10), true);
    else if (line.startsWith("GET_INDEX_"))
        chunkAtIndex(line.mid(10), false);
    else if (line.startsWith("GOTO_INDEX_"))
        chunkAtIndex(line.mid(11), false);
    else if (line.startsWith("GET_PREV_INDEX_"))
        chunkAtIndex(line.mid(15), true);
    else if (line == "DISABLE_ALL")
        mEnabled.reset();
    else if (line.startsWith("ENABLE_")) {
        // ENABLE_0A adds channel 10. Text that does not parse changes nothing.
        if (const auto channel = parseChannel(line.mid(7)))
            mEnabled.set(size_t(*channel));
    } else if (line == "SAFE_MODE_ON" || line == "SAFE_MODE_OFF")
        mSession.answer("OK\r\n");
    else
        mSession.note("unknown archive command: " + QString::fromLatin1(line));
}

void cArchiveService::chunkAtTime(const QByteArray& argument, bool preview)
{
    const cRecorderArchive& archive = mSession.recorder().archive();
    const auto seconds = parseTime(argument);
    // Checked before the cast to 32 bits, where a time outside the range would wrap to a wrong
    // one.
    if (!seconds || *seconds < 0 || *seconds > UINT32_MAX) {
        mSession.note("bad time: " + QString::fromLatin1(argument));
        return;
    }
    if (const auto place = archive.atTime(uint32_t(*seconds))) {
        mSession.answer(archive.chunkAnswer(*place, mEnabled, preview), cAnswerWriter::eKind::Archive);
        return;
    }
    // Needs at least one file, which the recorder's start ensures by refusing an empty archive.
    // The position has the file number in its high half and the chunk count in its low half: file
    // 3 with 20 chunks gives 0x0000000300000014.
    const auto& last = archive.files().back();
    const uint64_t past = uint64_t(last.number) << 32 | uint32_t(last.chunks.size());
    mSession.answer(archive.emptyAnswer(uint32_t(*seconds), past), cAnswerWriter::eKind::Archive);
}

void cArchiveService::chunkAtIndex(const QByteArray& argument, bool before)
{
    const cRecorderArchive& archive = mSession.recorder().archive();
    const auto position = parseIndex(argument);
    if (!position) {
        mSession.note("bad index: " + QString::fromLatin1(argument));
        return;
    }
    const auto place = before ? archive.beforeIndex(*position) : archive.atIndex(*position);
    if (place) {
        mSession.answer(archive.chunkAnswer(*place, mEnabled), cAnswerWriter::eKind::Archive);
        return;
    }
    // Backwards, the low half is cleared to give the start of the file: 0x0000000200000005 becomes
    // 0x0000000200000000. Forwards, the requested position is returned unchanged.
    const uint64_t at = before ? *position & ~uint64_t(0xFFFFFFFFu) : *position;
    const uint32_t time = before ? archive.timeBeforeStart(*position) : archive.timeAfterEnd(*position);
    mSession.answer(archive.emptyAnswer(time, at), cAnswerWriter::eKind::Archive);
}
