/*
 * Turns ffmpeg's synthetic test picture into coded clips, and clips into reference hashes and
 * message blocks for the decoder tests. makeClip fills a TClip, whose path and demuxer
 * ffmpegFrameMd5 then uses to decode the same file with ffmpeg. The frames in the clip go one at a
 * time through codedVideo, which wraps each in a block for the decoder. The two file functions
 * report failure by a non-empty string, so makeClip must have succeeded before the clip is used.
 */
#include "tests/bricks/decoders/clips.h"

#include "bricks/messages/catalogue/blocks.h"
#include "tests/support/testenv.h"
#include "tools/vrc3gen/video.h"

#include <QDir>
#include <QFile>

#include <cstring>

QString makeClip(const QString& name, const QString& encoder, int width, int height, int frames, TClip& clip,
                 const QStringList& extra)
{
    eVideoCodec codec = eVideoCodec::Mpeg4;
    QStringList codecArgs;
    if (encoder == "mpeg4") {
        clip.demuxer = "m4v";
        clip.format = mk::kFormatMpeg4;
        codecArgs = {"-pix_fmt", "yuv420p", "-c:v", "mpeg4", "-g", "12", "-bf", "0", "-q:v", "5"};
    } else if (encoder == "mjpeg") {
        codec = eVideoCodec::Mjpeg;
        clip.demuxer = "mjpeg";
        clip.format = mk::kFormatMjpeg;
        codecArgs = {"-c:v", "mjpeg", "-q:v", "6"};
        // codecArgs follow extra on the command line and ffmpeg lets the later option win, so a
        // default here would override a pixel format given by the caller.
        if (!extra.contains("-pix_fmt"))
            codecArgs << "-pix_fmt"
                      << "yuvj420p";
    } else {
        codec = eVideoCodec::H264;
        clip.demuxer = "h264";
        clip.format = mk::kFormatH264;
        codecArgs = {"-pix_fmt",  "yuv420p", "-c:v", "libx264", "-preset",
                     "ultrafast", "-g",      "12",   "-bf",     "0"};
    }
    // The demuxer name also serves as the file extension and the output format, so the clip
    // "accel" becomes accel.h264.
    clip.path = QDir(ovtest::tempDir()).filePath(name + "." + clip.demuxer);
    QStringList args{"-nostdin",  "-v",
                     "error",     "-y",
                     "-f",        "lavfi",
                     "-i",        QString("testsrc2=size=%1x%2:rate=25").arg(width).arg(height),
                     "-frames:v", QString::number(frames),
                     "-threads",  "1"};
    args << extra << codecArgs << "-f" << clip.demuxer << clip.path;
    const auto r = ovtest::run("ffmpeg", args, 120000);
    if (r.exitCode != 0)
        return "ffmpeg failed: " + QString::fromLocal8Bit(r.err);
    QFile f(clip.path);
    if (!f.open(QIODevice::ReadOnly))
        return "cannot read " + clip.path;
    QList<TVideoFrame> cut;
    QString error;
    if (!cutFrames(codec, f.readAll(), cut, error))
        return error;
    // The old frames are replaced only once cutting has succeeded; path, demuxer and format are
    // already set by then, even if a later step fails.
    clip.frames.clear();
    for (const TVideoFrame& v : cut)
        clip.frames.append(v.bytes);
    return {};
}

QString ffmpegFrameMd5(const TClip& clip, QStringList& md5s)
{
    const auto r = ovtest::run("ffmpeg", {"-nostdin", "-v", "error", "-threads", "1", "-f", clip.demuxer,
                                          "-i", clip.path, "-pix_fmt", "bgra", "-sws_flags", "fast_bilinear",
                                          "-f", "framemd5", "-"});
    if (r.exitCode != 0)
        return "ffmpeg failed: " + QString::fromLocal8Bit(r.err);
    md5s.clear();
    for (const QByteArray& line : r.out.split('\n')) {
        // framemd5 output starts with '#' header lines; each remaining line is a comma-separated
        // record that ends in the hash.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        md5s.append(QString::fromLatin1(line.split(',').last().trimmed()));
    }
    return {};
}

cMemBlock codedVideo(const QByteArray& frame, uint64_t time, uint32_t kind, uint32_t frameType, bool padded)
{
    TVideoData h;
    h.time = time;
    h.frameType = frameType;
    // The picture size is not given to the decoder here: both fields are all ones, whatever the
    // clip's real size.
    h.width = 0xFFFFFFFF;
    h.height = 0xFFFFFFFF;
    h.value5 = 3;
    h.flagBit = 1;
    using cFrame = cVideoFrameBlock;
    if (!padded)
        return cFrame(h, frame.constData(), uint32_t(frame.size()), kind);
    // The block is sized for frame and padding together, but the copy below fills just the frame's
    // bytes and leaves the tail as WithTail made it.
    cFrame block = cFrame::WithTail(h, uint32_t(frame.size()), kCodedFramePadding, kind);
    std::memcpy(block.GetWritableExtra(), frame.constData(), size_t(frame.size()));
    return block;
}
