/*
 * Builds an archive for seek tests together with the reference to check it against. ffmpeg encodes
 * a synthetic picture to an elementary stream, vrc3gen packs that stream, ffmpeg decodes the same
 * stream to one checksum per frame, and brickdump lists the frame times of the finished archive.
 * Times and checksums are paired by position alone, so the build fails when their counts differ.
 * The first step that fails ends the work, and its error text is the result.
 */
#include "tests/tools/engineplay/seekarchives.h"

#include "tests/support/testenv.h"

#include <QFileInfo>

#include <algorithm>

int TSeekArchive::frameAt(int64_t ms) const
{
    // upper_bound finds the first time after ms, and the entry before it is the wanted frame. With
    // times 0, 40 and 80, position 40 gives 2 - 1 = 1 and position 39 gives 0; an empty list gives
    // -1. The times must be in ascending order.
    const auto after = std::upper_bound(times.begin(), times.end(), ms);
    return int(after - times.begin()) - 1;
}

QString archiveFrameTimes(const QString& source, int channel, std::vector<int64_t>& times)
{
    const auto r = ovtest::run("brickdump", {"--channel", QString::number(channel), source});
    if (r.exitCode != 0)
        return "brickdump failed: " + QString::fromLocal8Bit(r.err);
    // Coded video frames: "SCDV ch=<n> t=<ms> len=<bytes>".
    const QByteArray prefix = "SCDV ch=" + QByteArray::number(channel) + " t=";
    // Cleared only once brickdump has succeeded, so a failed run leaves the caller's list as it
    // was.
    times.clear();
    for (const QByteArray& line : r.out.split('\n'))
        if (line.startsWith(prefix))
            times.push_back(line.mid(prefix.size()).split(' ').value(0).toLongLong());
    return times.empty() ? QString("brickdump lists no frame of channel %1").arg(channel) : QString();
}

QString makeSeekArchive(const TSeekSpec& spec, const QString& path, TSeekArchive& out)
{
    const QString es = path + ".es";
    QStringList args{"-nostdin",  "-v",
                     "error",     "-y",
                     "-f",        "lavfi",
                     "-i",        QString("%1=size=320x240:rate=%2").arg(spec.pattern).arg(spec.fps),
                     "-frames:v", QString::number(spec.fps * spec.seconds),
                     "-threads",  "1",
                     "-pix_fmt",  spec.codec.pixels,
                     "-c:v",      spec.codec.encoder};
    // The QByteArray makes this a comparison of text, not of pointers. "-bf 0" keeps B-frames out,
    // so frames are stored in the order they are shown. For h264 the equal minimum and maximum
    // interval and the disabled scene-cut detection keep key frames exactly keyInterval frames
    // apart.
    if (QByteArray(spec.codec.name) == "h264")
        args << "-preset"
             << "ultrafast"
             << "-bf"
             << "0"
             << "-g" << QString::number(spec.keyInterval) << "-keyint_min"
             << QString::number(spec.keyInterval) << "-sc_threshold"
             << "0";
    else if (QByteArray(spec.codec.name) == "mpeg4")
        args << "-bf"
             << "0"
             << "-g" << QString::number(spec.keyInterval) << "-q:v"
             << "6";
    else
        args << "-q:v"
             << "8";
    args << "-f" << spec.codec.demuxer << es;
    auto r = ovtest::run("ffmpeg", args);
    if (r.exitCode != 0)
        return "ffmpeg failed to encode: " + QString::fromLocal8Bit(r.err);

    // The duration is in milliseconds and must cover the frames encoded above: the defaults give
    // 25 * 8 = 200 frames and 8000 ms.
    r = ovtest::run("vrc3gen",
                    {"--video-es",
                     QString("%1:%2:%3:%4").arg(spec.channel).arg(spec.codec.name, es).arg(spec.fps),
                     "--start", QString::number(spec.startSeconds), "--duration",
                     QString::number(spec.seconds * 1000), path});
    if (r.exitCode != 0)
        return "vrc3gen failed: " + QString::fromLocal8Bit(r.err);

    // The checksums depend on the pixel format and the scaler, so pictures compared with them must
    // be converted in the same way.
    r = ovtest::run("ffmpeg", {"-nostdin", "-v", "error", "-threads", "1", "-f", spec.codec.demuxer, "-i", es,
                               "-pix_fmt", "bgra", "-sws_flags", "fast_bilinear", "-f", "framemd5", "-"});
    if (r.exitCode != 0)
        return "ffmpeg failed to decode: " + QString::fromLocal8Bit(r.err);
    out.path = path;
    out.md5.clear();
    // framemd5 writes header lines that start with #, then one comma-separated line per frame with
    // the checksum as its last field.
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            out.md5 << QString::fromLatin1(line.split(',').last().trimmed());
    const QString timesError = archiveFrameTimes(path, spec.channel, out.times);
    if (!timesError.isEmpty())
        return timesError;
    // By now out is already filled, so its contents count only when the returned text is empty.
    if (out.times.size() != size_t(out.md5.size()))
        return QString("the archive holds %1 frames, ffmpeg decodes %2")
            .arg(out.times.size())
            .arg(out.md5.size());
    return QString();
}
