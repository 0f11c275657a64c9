/*
 * Runs ffprobe and ffmpeg on a media file and turns their output into values a test can compare,
 * so the file is judged by an independent reader. Each call starts its own process and keeps no
 * state.
 */
#include "tests/platform/avifile/avipeer.h"

#include "tests/support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace avipeer {

QList<QJsonObject> streams(const QString& path)
{
    const auto r = ovtest::run("ffprobe", {"-v", "error", "-show_streams", "-of", "json", path});
    QList<QJsonObject> out;
    // Output that is not JSON parses to a null document, which ends here as an empty list.
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out).object().value("streams").toArray())
        out.append(v.toObject());
    return out;
}

QList<qint64> packetPts(const QString& path, const QString& stream)
{
    const auto r = ovtest::run("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                                           "packet=pts", "-of", "csv=p=0", path});
    QList<qint64> out;
    for (const QByteArray& line : r.out.split('\n')) {
        // The final newline leaves an empty piece after the split, skipped here. Text that is not
        // a number, such as N/A, counts as 0.
        if (!line.trimmed().isEmpty())
            out.append(line.trimmed().toLongLong());
    }
    return out;
}

QByteArray decodeErrors(const QString& path)
{
    const auto r = ovtest::run("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    // Empty means a full decode without complaint; the exit code is added so that a silent failure
    // still shows.
    return r.out + r.err + (r.exitCode != 0 ? QByteArray("exit ") + QByteArray::number(r.exitCode) : "");
}

int decodedFrames(const QString& path)
{
    const auto r = ovtest::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                           "stream=nb_read_frames", "-of", "csv=p=0", path});
    return r.out.trimmed().toInt();
}

QByteArray firstPictureRgb(const QString& path)
{
    const auto r = ovtest::run("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                                          "-pix_fmt", "rgb24", "-"});
    return r.out;
}

} // namespace avipeer
