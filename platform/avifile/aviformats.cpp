/*
 * Serialises stream descriptions field by field into byte arrays, without chunk heads, which the
 * file writer adds. The order and width of the fields are the file layout itself, so no structs
 * are copied and compiler padding plays no part.
 */
#include "platform/avifile/aviformats.h"

#include "platform/avifile/riffbytes.h"

namespace avifile {

QByteArray bitmapInfoHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                            uint32_t imageSize, const QByteArray& extra)
{
    QByteArray out;
    // The stored size covers the extra codec bytes as well: 40 alone, 50 with ten extra.
    putU32(out, uint32_t(40 + extra.size()));
    putU32(out, uint32_t(width));
    // A negative height keeps its bit pattern, so the top-down mark survives.
    putU32(out, uint32_t(height));
    putU16(out, 1);
    putU16(out, bitCount);
    putU32(out, compression);
    putU32(out, imageSize);
    putU32(out, 0); // resolutions and colour counts
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    return out + extra;
}

QByteArray pcmWaveFormat(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample)
{
    // Bytes of one sample across all channels: 2 channels of 16 bits give 4, and at 44100 samples
    // a second 176400 bytes a second.
    const uint16_t blockAlign = uint16_t(channels * bitsPerSample / 8);
    QByteArray out;
    putU16(out, 1); // PCM
    putU16(out, channels);
    putU32(out, samplesPerSecond);
    putU32(out, samplesPerSecond * blockAlign);
    putU16(out, blockAlign);
    putU16(out, bitsPerSample);
    putU16(out, 0); // no extra bytes
    return out;
}

uint32_t streamTypeFourcc(eStreamKind kind)
{
    switch (kind) {
    case eStreamKind::Video:
        return fourcc("vids");
    case eStreamKind::Audio:
        return fourcc("auds");
    case eStreamKind::Text:
        return fourcc("txts");
    }
    return 0;
}

QByteArray streamHeaderBody(const TAviStreamHeader& h, uint32_t length)
{
    QByteArray out;
    putU32(out, streamTypeFourcc(h.kind));
    putU32(out, h.handler);
    putU32(out, 0); // flags
    putU16(out, 0); // priority
    putU16(out, 0); // language
    putU32(out, 0); // initial frames
    putU32(out, h.scale);
    putU32(out, h.rate);
    putU32(out, 0); // start
    // Counted in the stream's own units, chunks or samples, not in bytes.
    putU32(out, length);
    putU32(out, h.suggestedBufferSize);
    putU32(out, h.quality);
    putU32(out, h.sampleSize);
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, uint16_t(h.frameRight));
    putU16(out, uint16_t(h.frameBottom));
    return out;
}

} // namespace avifile
