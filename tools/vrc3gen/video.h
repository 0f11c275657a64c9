#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Video elementary streams for the archive: made by the ffmpeg program from its test pattern or
// taken from a file, then cut into frames with libavcodec's parser.
enum class eVideoCodec
{
    Mpeg4,
    Mjpeg,
    H264
};

struct TVideoFrame
{
    QByteArray bytes;
    bool key = false;
    int pictType = 0; // FFmpeg's picture type, 0 when the parser does not tell
};

bool videoCodecFromName(const QString& name, eVideoCodec& codec);
QByteArray videoCodecFourcc(eVideoCodec codec); // the descriptor's codec text: "mp4v", "mjpe", "H264"

// Runs ffmpeg (an argument list, no shell) to encode `frames` frames of the test pattern; false
// with the reason in `error` when it fails.
bool makeElementaryStream(const QString& ffmpeg, eVideoCodec codec, int width, int height, int fps,
                          int frames, const QString& outPath, QString& error);

// The stream cut into frames; their bytes joined are the input. False when the parser is missing.
bool cutFrames(eVideoCodec codec, const QByteArray& stream, QList<TVideoFrame>& frames, QString& error);
