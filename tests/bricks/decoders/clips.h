#pragma once

// Video clips made by the ffmpeg program at test time, cut into frames by libavcodec's parser as
// the archive generator cuts them, and ffmpeg's own decoding of them for comparison.
#include "platform/diduda/memblock.h"
#include "bricks/messages/catalogue/streamrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TClip
{
    QString path;
    QString demuxer;     // ffmpeg's raw format: "m4v", "mjpeg", "h264"
    uint32_t format = 0; // the decoder's input format word
    QList<QByteArray> frames;
};

// Encodes `frames` frames of the test pattern at the size with the codec ("mpeg4", "mjpeg",
// "libx264") and cuts them; `extra` goes before the output options (e.g. a filter). An empty
// error means success.
QString makeClip(const QString& name, const QString& encoder, int width, int height, int frames, TClip& clip,
                 const QStringList& extra = {});

// The MD5 of every picture ffmpeg decodes from the clip as BGRA with the same scaler flags as the
// decoder brick (framemd5), in order.
QString ffmpegFrameMd5(const TClip& clip, QStringList& md5s);

// An "SCDV" block (or another kind) carrying the frame; padded, it ends in the decoder's zero padding
// beyond its size, as the video stream brick makes it.
cMemBlock codedVideo(const QByteArray& frame, uint64_t time, uint32_t kind, uint32_t frameType = 0,
                     bool padded = false);
