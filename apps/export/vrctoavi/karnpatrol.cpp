/*
 * Turns box reports into coloured rectangles and emits them on the signal of the camera they name.
 * Reports from the archive go straight through append(). Boxes from the hourly log files are
 * replayed when a camera's picture arrives, covering the time since that camera's last replay. The
 * current time comes from time_slot, so it has to be set before the picture.
 */
#include "apps/export/vrctoavi/karnpatrol.h"

#include "apps/export/vrctoavi/demuxer.h"

#include <cstdio>

namespace vrcexport {

namespace {

constexpr quint64 kHourMs = 3600000;
constexpr quint64 kMaxReplayHours = 48; // a first replay never walks more log files than this

// The numbers come as left, right, top, bottom, with the vertical ones in half lines of
// resolution: 10, 50, 20, 60 becomes the corners (10, 40) and (50, 120).
QRect boxOf(int a, int b, int t, int d)
{
    return QRect(QPoint(a, 2 * t), QPoint(b, 2 * d));
}

} // namespace

QColor cKarnPatrolDecoder::reportColor(int type)
{
    switch (type) {
    case 1:
        return QColor(0, 128, 0, 64);
    case 2:
        return QColor(128, 128, 0, 64);
    case 3:
        return QColor(128, 0, 0, 64);
    case 9:
        return QColor(255, 128, 128, 128);
    default:
        // An unknown type gives a fully transparent colour; its box is emitted all the same.
        return QColor(0, 0, 0, 0);
    }
}

QColor cKarnPatrolDecoder::logColor(int type)
{
    switch (type) {
    case 1:
        return QColor(0, 255, 0, 32);
    case 2:
        return QColor(255, 255, 0, 32);
    case 3:
        return QColor(255, 0, 0, 32);
    case 9:
        return QColor(255, 128, 128, 48);
    default:
        return QColor(0, 0, 0, 0);
    }
}

void cKarnPatrolDecoder::emitBox(int camera, const QRect& box, const QColor& color)
{
    switch (camera) {
    case 0:
        emit signal_Frame_on_camera_0(box, color);
        break;
    case 1:
        emit signal_Frame_on_camera_1(box, color);
        break;
    case 2:
        emit signal_Frame_on_camera_2(box, color);
        break;
    case 3:
        emit signal_Frame_on_camera_3(box, color);
        break;
    default:
        break;
    }
}

void cKarnPatrolDecoder::append(const QByteArray& report)
{
    const QByteArray text = fieldText(report);
    int c, a, b, t, d, type;
    // A report that does not yield all six numbers is dropped.
    if (std::sscanf(text.constData(), "Channel %d, box %d %d %d %d, type %d", &c, &a, &b, &t, &d, &type) != 6)
        return;
    emitBox(c, boxOf(a, b, t, d), reportColor(type));
}

void cKarnPatrolDecoder::replay(int camera)
{
    // Zero marks a camera without a replay so far; it starts in the current hour's file.
    quint64 from = mReplayed[camera] ? mReplayed[camera] : mTime;
    const quint64 to = mTime;
    if (to / kHourMs > from / kHourMs + kMaxReplayHours)
        from = to - kMaxReplayHours * kHourMs;
    // Files are numbered by whole hours of the clock: 7200000 ms reads "Squares/2.txt". If the
    // clock has gone back, from exceeds to and nothing is read.
    for (quint64 h = from / kHourMs; h <= to / kHourMs && from <= to; ++h) {
        const QString name = QStringLiteral("Squares/%1.txt").arg(h);
        // The file stays open between pictures of the same hour and is read again from its start
        // each time, since the cameras share it but have their own replay times.
        if (mLog.isOpen() && mLog.fileName() != name)
            mLog.close();
        if (!mLog.isOpen()) {
            mLog.setFileName(name);
            if (!mLog.open(QIODevice::ReadOnly))
                continue;
        }
        mLog.seek(0);
        while (!mLog.atEnd()) {
            const QByteArray line = mLog.readLine(4096);
            long long time;
            int c, a, b, t, d, type;
            if (std::sscanf(line.constData(), "%lld: Channel %d, box %d %d %d %d, type %d", &time, &c, &a, &b, &t,
                            &d, &type) != 7)
                continue;
            // Stops at the first line not yet due, which relies on the lines being in time order.
            // With replays at 5000 and 5040, a line at 5000 belongs to the second one and a line
            // at 5040 waits for the third.
            if (time >= 0 && quint64(time) >= mTime)
                break;
            if (c == camera && time >= 0 && quint64(time) >= mReplayed[camera])
                emitBox(camera, boxOf(a, b, t, d), logColor(type));
        }
    }
    mReplayed[camera] = mTime;
}

} // namespace vrcexport
