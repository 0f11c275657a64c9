/*
 * Answers activity and event requests from the recorder's archive, turning times in seconds into
 * milliseconds. A single channel is remembered between commands, the latest ENABLE_ replacing the
 * one before; activity requests use it and event requests do not. Malformed requests are noted and
 * get no answer.
 */
#include "tools/fake-recorder/eventservice.h"

#include "tools/fake-recorder/commandargs.h"
#include "tools/fake-recorder/fakerecorder.h"
#include "tools/fake-recorder/recordersession.h"

#include <QList>

void cEventService::onCommand(const QByteArray& line)
{
    cFakeRecorder& recorder = mSession.recorder();
    recorder.noteCommand(mSession.selector(), line);
    if (line == "DISABLE_ALL") {
        // The same value as before the first ENABLE_; an activity request passes it on as it is.
        mChannel = -1;
    } else if (line.startsWith("ENABLE_")) {
        if (const auto channel = parseChannel(line.mid(7)))
            mChannel = *channel;
    } else if (line.startsWith("GET_ACTIV_")) {
        const QList<QByteArray> args = line.mid(10).split(',');
        // A time holds a comma itself: "from,to,cells" is five fields.
        if (args.size() != 5) {
            mSession.note("bad activity request: " + QString::fromLatin1(line));
            return;
        }
        // The split also cut each time in two, so date and clock are joined again: "01/02/2024"
        // and "10:00:00" become "01/02/2024,10:00:00".
        const auto from = parseTime(args[0] + ',' + args[1]);
        const auto to = parseTime(args[2] + ',' + args[3]);
        bool ok = false;
        const int cells = args[4].toInt(&ok);
        if (!from || !to || !ok) {
            mSession.note("bad activity request: " + QString::fromLatin1(line));
            return;
        }
        // Times before 1970 are negative and are raised to 0, since the unsigned cast would turn
        // them into huge values. A time of 60 seconds becomes 60000.
        mSession.answer(recorder.archive().activity(mChannel, uint64_t(std::max<int64_t>(*from, 0)) * 1000,
                                                    uint64_t(std::max<int64_t>(*to, 0)) * 1000, cells));
    } else if (line.startsWith("GET_ALL_EVENTS_")) {
        const QList<QByteArray> args = line.mid(15).split(',');
        // The count is tested before the fields are used. A wrong count leaves both times empty,
        // so the one check below covers it as well as bad times.
        const auto from = args.size() == 4 ? parseTime(args[0] + ',' + args[1]) : std::nullopt;
        const auto to = args.size() == 4 ? parseTime(args[2] + ',' + args[3]) : std::nullopt;
        if (!from || !to) {
            mSession.note("bad events request: " + QString::fromLatin1(line));
            return;
        }
        mSession.answer(recorder.archive().events(uint64_t(std::max<int64_t>(*from, 0)) * 1000,
                                                  uint64_t(std::max<int64_t>(*to, 0)) * 1000));
    } else {
        mSession.note("unknown events command: " + QString::fromLatin1(line));
    }
}
