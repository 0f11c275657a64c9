#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Archives made for seeking: an elementary stream made by ffmpeg with a chosen key-frame
// interval, packed by vrc3gen (3000 ms chunks, so key frames may fall mid-chunk), the frame times
// the archive holds as brickdump reads them, and ffmpeg's own decoding of the stream.
struct TSeekCodec
{
    const char* name;    // vrc3gen's codec name
    const char* encoder; // ffmpeg's encoder
    const char* demuxer; // ffmpeg's raw format
    const char* pixels;  // the encoder's pixel format
};

struct TSeekArchive
{
    QString path;
    std::vector<int64_t> times; // of every frame of the channel, in archive order
    QStringList md5;            // ffmpeg's picture for each of those frames (BGRA, fast bilinear)

    // The frame shown for a position: the last one at or before it; -1 before the first.
    int frameAt(int64_t ms) const;
};

struct TSeekSpec
{
    TSeekCodec codec;
    int fps = 25;
    int seconds = 8;
    int keyInterval = 50; // frames
    QString pattern = "testsrc2";
    uint32_t startSeconds = 1700000000;
    int channel = 0;
};

// Writes the archive at `path`; an empty text on success, else what failed.
QString makeSeekArchive(const TSeekSpec& spec, const QString& path, TSeekArchive& out);

// The frame times of a channel of an archive (a file or a folder) as brickdump plays them.
QString archiveFrameTimes(const QString& source, int channel, std::vector<int64_t>& times);
