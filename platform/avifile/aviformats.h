#pragma once

#include <QByteArray>

#include <cstdint>

// The stream descriptions of an AVI file: the stream header every stream carries and the format
// records of its kind (a bitmap header for pictures, a PCM wave format for sound).
namespace avifile {

enum class eStreamKind
{
    Video,
    Audio,
    Text
};

struct TAviStreamHeader
{
    eStreamKind kind = eStreamKind::Video;
    uint32_t handler = 0; // codec FourCC, 0 for none
    uint32_t scale = 1;
    uint32_t rate = 25;
    uint32_t suggestedBufferSize = 0;
    uint32_t quality = 0xFFFFFFFF; // -1: the default
    uint32_t sampleSize = 0;       // bytes per sample of a fixed-size stream, 0 for one unit per chunk
    int16_t frameRight = 0, frameBottom = 0;
};

inline constexpr uint32_t kBiRgb = 0;

// A 40-byte bitmap header; a positive height means rows bottom-up.
QByteArray bitmapInfoHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                            uint32_t imageSize, const QByteArray& extra = {});

// An 18-byte PCM wave format.
QByteArray pcmWaveFormat(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample);

// The 56-byte "strh" body of a stream with `length` units.
QByteArray streamHeaderBody(const TAviStreamHeader& h, uint32_t length);

uint32_t streamTypeFourcc(eStreamKind kind);

} // namespace avifile
