/*
 * Makes test video and splits video into frames, as two separate steps. makeElementaryStream runs
 * ffmpeg as a child process, which writes a raw stream without a container to a file; cutFrames
 * takes a stream already in memory and finds the frame borders with libavcodec's parser, decoding
 * no picture. The codec passed to cutFrames must be the one the stream was made with, since it
 * picks the parser.
 */
#include "tools/vrc3gen/video.h"

#include <QProcess>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>

// The match is case-sensitive, and codec keeps its value when the name is unknown.
bool videoCodecFromName(const QString& name, eVideoCodec& codec)
{
    if (name == "mpeg4")
        codec = eVideoCodec::Mpeg4;
    else if (name == "mjpeg")
        codec = eVideoCodec::Mjpeg;
    else if (name == "h264")
        codec = eVideoCodec::H264;
    else
        return false;
    return true;
}

QByteArray videoCodecFourcc(eVideoCodec codec)
{
    switch (codec) {
    case eVideoCodec::Mpeg4:
        return "mp4v";
    case eVideoCodec::Mjpeg:
        return "mjpe";
    case eVideoCodec::H264:
        return "H264";
    }
    return {};
}

bool makeElementaryStream(const QString& ffmpeg, eVideoCodec codec, int width, int height, int fps,
                          int frames, const QString& outPath, QString& error)
{
    // The list ends with -pix_fmt so that each case below can begin with its value. One thread and
    // the bitexact flags keep the output repeatable.
    QStringList args{"-nostdin",  "-v",
                     "error",     "-y",
                     "-f",        "lavfi",
                     "-i",        QString("testsrc2=size=%1x%2:rate=%3").arg(width).arg(height).arg(fps),
                     "-frames:v", QString::number(frames),
                     "-threads",  "1",
                     "-fflags",   "+bitexact",
                     "-flags",    "+bitexact",
                     "-pix_fmt"};
    switch (codec) {
    case eVideoCodec::Mpeg4:
        // No B frames, so frames are stored in display order, and a key frame at least every 25
        // frames.
        args << "yuv420p"
             << "-c:v"
             << "mpeg4"
             << "-g"
             << "25"
             << "-bf"
             << "0"
             << "-q:v"
             << "6"
             << "-f"
             << "m4v";
        break;
    case eVideoCodec::Mjpeg:
        args << "yuvj420p"
             << "-c:v"
             << "mjpeg"
             << "-q:v"
             << "8"
             << "-f"
             << "mjpeg";
        break;
    case eVideoCodec::H264:
        args << "yuv420p"
             << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-g"
             << "25"
             << "-bf"
             << "0"
             << "-f"
             << "h264";
        break;
    }
    args << outPath;
    QProcess p;
    p.start(ffmpeg, args);
    // Waits at most two minutes; after a timeout the destructor of p kills the process.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error =
            QString("%1 failed: %2").arg(ffmpeg, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        // A program that never started wrote nothing to standard error, so the message is
        // replaced.
        if (p.error() == QProcess::FailedToStart)
            error = QString("cannot start %1").arg(ffmpeg);
        return false;
    }
    return true;
}

bool cutFrames(eVideoCodec codec, const QByteArray& stream, QList<TVideoFrame>& frames, QString& error)
{
    const AVCodecID id = codec == eVideoCodec::Mpeg4   ? AV_CODEC_ID_MPEG4
                         : codec == eVideoCodec::Mjpeg ? AV_CODEC_ID_MJPEG
                                                       : AV_CODEC_ID_H264;
    const AVCodec* decoder = avcodec_find_decoder(id);
    // Both objects are freed on each return below. The context is never opened, because parsing
    // alone does not need that.
    std::unique_ptr<AVCodecParserContext, decltype(&av_parser_close)> parser(av_parser_init(id),
                                                                             &av_parser_close);
    auto freeContext = [](AVCodecContext* c) { avcodec_free_context(&c); };
    std::unique_ptr<AVCodecContext, decltype(freeContext)> ctx(avcodec_alloc_context3(decoder), freeContext);
    if (!parser || !ctx) {
        error = "libavcodec has no parser for this codec";
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(stream.constData());
    int left = int(stream.size());
    bool flushing = false;
    while (true) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // A call may use only part of the input and give no frame yet. Once the input is used up,
        // calls with null and 0 draw out the frame the parser still holds.
        const int used = av_parser_parse2(parser.get(), ctx.get(), &out, &outSize, flushing ? nullptr : data,
                                          flushing ? 0 : left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            error = "the parser refused the stream";
            return false;
        }
        if (!flushing) {
            data += used;
            left -= used;
        }
        if (outSize > 0) {
            TVideoFrame f;
            // Copied, because out points to memory the next call may reuse.
            f.bytes = QByteArray(reinterpret_cast<const char*>(out), outSize);
            f.key = parser->key_frame == 1 || parser->pict_type == AV_PICTURE_TYPE_I;
            f.pictType = parser->pict_type;
            frames.append(f);
        }
        if (flushing && outSize == 0)
            break;
        if (left == 0)
            flushing = true;
    }
    return true;
}
