#pragma once

#include "platform/avifile/avicompressoptions.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace avifile {

// Turns pictures into the chunks of an AVI picture stream: bottom-up 32-bit rows for full frames,
// or the packets of an FFmpeg encoder. An encoder may hold pictures back; every picture sent comes
// out as exactly one packet, in order, by the end of flush().
class cAviVideoEncoder
{
public:
    cAviVideoEncoder();
    ~cAviVideoEncoder();
    cAviVideoEncoder(const cAviVideoEncoder&) = delete;
    cAviVideoEncoder& operator=(const cAviVideoEncoder&) = delete;

    bool open(const TAviCompressOptions& options, int width, int height);
    // The stream's handler FourCC and its "strf" bitmap header.
    uint32_t handler() const;
    QByteArray format() const;
    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // A picture of the opened size in QImage::Format_RGB32.
    bool send(const QImage& picture);
    // Ends the input: the pictures held back become packets.
    bool flush();
    // The next packet, if one is ready.
    bool receive(QByteArray& packet, bool& keyFrame);
    QString errorString() const { return mError; }

private:
    struct TFfmpeg;

    TAviCompressOptions mOptions;
    int mWidth = 0, mHeight = 0;
    QByteArray mRaw; // the full frame waiting to be received
    bool mRawReady = false;
    std::unique_ptr<TFfmpeg> mFf;
    QString mError;
};

} // namespace avifile
