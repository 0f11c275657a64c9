/*
 * Turns pictures of one fixed size into the data packets of a video stream, either as plain
 * bottom-up bitmaps or through an FFmpeg encoder. After open(), each picture goes in through
 * send(), and receive() is called until it returns false, since an encoder may hold pictures back.
 * At the end flush() releases what is held, and receive() collects it. The handler and format
 * descriptions come from the options and size stored by open(), so they are meaningful only after
 * it.
 */
#include "platform/avifile/avivideoencoder.h"

#include "platform/avifile/aviformats.h"
#include "platform/avifile/bandscaler.h"
#include "platform/avifile/riffbytes.h"

#include <QCoreApplication>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace avifile {

QString codecTitle(eAviCodec codec)
{
    switch (codec) {
    case eAviCodec::FullFrames:
        return QCoreApplication::translate("avifile", "Full frames (uncompressed)");
    case eAviCodec::Mjpeg:
        return QCoreApplication::translate("avifile", "Motion JPEG (FFmpeg)");
    case eAviCodec::Mpeg4Part2:
        return QCoreApplication::translate("avifile", "MPEG-4 part 2 (FFmpeg)");
    }
    return {};
}

struct cAviVideoEncoder::TFfmpeg
{
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    cBandScaler scaler;
    int64_t pts = 0;

    // The FFmpeg free functions accept null pointers, so a partly built object can be dropped at
    // any point of open().
    ~TFfmpeg()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("cAviVideoEncoder", text);
}

// The quality slider as an FFmpeg quantiser, 2 (best) to 31.
int quantiser(int quality)
{
    // Quality 100 gives 2, 75 gives 2 + 725 / 100 = 9 in whole numbers, and 0 gives 31.
    return 2 + (100 - std::clamp(quality, 0, 100)) * 29 / 100;
}

} // namespace

cAviVideoEncoder::cAviVideoEncoder() = default;
cAviVideoEncoder::~cAviVideoEncoder() = default;

uint32_t cAviVideoEncoder::handler() const
{
    switch (mOptions.codec) {
    case eAviCodec::FullFrames:
        return 0;
    case eAviCodec::Mjpeg:
        return fourcc("MJPG");
    case eAviCodec::Mpeg4Part2:
        return fourcc("FMP4");
    }
    return 0;
}

QByteArray cAviVideoEncoder::format() const
{
    if (mOptions.codec == eAviCodec::FullFrames)
        return bitmapInfoHeader(mWidth, mHeight, 32, kBiRgb, uint32_t(mWidth) * uint32_t(mHeight) * 4);
    // Compressed streams state 24 bits and the size of an unpacked picture, not of a packet: 640
    // by 480 gives 921600.
    return bitmapInfoHeader(mWidth, mHeight, 24, handler(), uint32_t(mWidth) * uint32_t(mHeight) * 3);
}

bool cAviVideoEncoder::open(const TAviCompressOptions& options, int width, int height)
{
    mOptions = options;
    mWidth = width;
    mHeight = height;
    // The old encoder goes first, so after a failed open with a compressed codec send() and
    // receive() return false instead of using the previous one.
    mFf.reset();
    mRawReady = false;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        mError = tr("Picture size %1x%2 is not supported").arg(width).arg(height);
        return false;
    }
    if (options.codec == eAviCodec::FullFrames)
        return true;

    const bool mjpeg = options.codec == eAviCodec::Mjpeg;
    const AVCodec* codec = avcodec_find_encoder(mjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4);
    // Held locally until everything has succeeded; each early return frees what was allocated so
    // far.
    auto ff = std::make_unique<TFfmpeg>();
    if (codec)
        ff->context = avcodec_alloc_context3(codec);
    ff->frame = av_frame_alloc();
    ff->packet = av_packet_alloc();
    if (!ff->context || !ff->frame || !ff->packet) {
        mError = tr("The video encoder is not available");
        return false;
    }
    AVCodecContext* c = ff->context;
    c->width = width;
    c->height = height;
    c->pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    // handler() reads mOptions, which is why the options are stored at the top.
    c->codec_tag = handler();
    // Without B-frames packets come out in picture order, so they can be numbered as they arrive.
    c->max_b_frames = 0;
    // With key frames switched off one still comes at least every 600 pictures; an interval below
    // 1 is raised to 1.
    c->gop_size = options.keyFrames ? std::max(1, options.keyFrameEvery) : 600;
    c->thread_count = 0;
    if (options.dataRateLimit && options.dataRateKBps > 0) {
        // Kilobytes to bits: 1000 a second become 8000000. The buffer below holds one second at
        // that rate, capped to the range of int.
        c->bit_rate = int64_t(options.dataRateKBps) * 8000;
        c->rc_max_rate = c->bit_rate;
        c->rc_buffer_size = int(std::min<int64_t>(c->bit_rate, INT_MAX));
    } else {
        // Without a data rate the quantiser is fixed and the packet size varies; FFmpeg expects it
        // in lambda units.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = quantiser(options.quality) * FF_QP2LAMBDA;
    }
    if (avcodec_open2(c, codec, nullptr) < 0) {
        mError = tr("The video encoder cannot be opened");
        return false;
    }
    ff->frame->format = c->pix_fmt;
    ff->frame->width = width;
    ff->frame->height = height;
    if (av_frame_get_buffer(ff->frame, 0) < 0 || !ff->scaler.init(width, height, AV_PIX_FMT_BGRA, c->pix_fmt)) {
        mError = tr("The video encoder cannot be opened");
        return false;
    }
    mFf = std::move(ff);
    return true;
}

bool cAviVideoEncoder::send(const QImage& picture)
{
    if (picture.width() != mWidth || picture.height() != mHeight || picture.format() != QImage::Format_RGB32) {
        mError = tr("The picture does not fit the video stream");
        return false;
    }
    if (mOptions.codec == eAviCodec::FullFrames) {
        const qsizetype row = qsizetype(mWidth) * 4;
        mRaw.resize(row * mHeight);
        // Rows are stored bottom-up: in a picture of 480 rows, row 0 lands at row 479.
        for (int y = 0; y < mHeight; ++y)
            std::memcpy(mRaw.data() + row * (mHeight - 1 - y), picture.constScanLine(y), size_t(row));
        mRawReady = true;
        return true;
    }
    if (!mFf)
        return false;
    // The encoder may still refer to the buffers of the previous picture; this gives the frame its
    // own before they are overwritten.
    if (av_frame_make_writable(mFf->frame) < 0)
        return false;
    const uint8_t* src[4] = {picture.constBits()};
    const int stride[4] = {int(picture.bytesPerLine())};
    mFf->scaler.scale(src, stride, mFf->frame->data, mFf->frame->linesize);
    // Counts pictures, matching the time base of 1/25 second.
    mFf->frame->pts = mFf->pts++;
    if (avcodec_send_frame(mFf->context, mFf->frame) < 0) {
        mError = tr("The video encoder failed");
        return false;
    }
    return true;
}

bool cAviVideoEncoder::flush()
{
    if (!mFf)
        return true;
    // A null frame starts draining: the remaining packets come from receive(), and no more
    // pictures are accepted until the next open(). Full frames hold nothing back.
    return avcodec_send_frame(mFf->context, nullptr) >= 0;
}

bool cAviVideoEncoder::receive(QByteArray& packet, bool& keyFrame)
{
    if (mOptions.codec == eAviCodec::FullFrames) {
        if (!mRawReady)
            return false;
        // There is one slot, so a second send() before this replaces the earlier picture. The flag
        // yields each picture once.
        packet = mRaw;
        keyFrame = true;
        mRawReady = false;
        return true;
    }
    // False covers an encoder that needs more pictures, one that is drained, and an error alike.
    if (!mFf || avcodec_receive_packet(mFf->context, mFf->packet) < 0)
        return false;
    // Copies the bytes, because the packet's buffer is released just below.
    packet = QByteArray(reinterpret_cast<const char*>(mFf->packet->data), mFf->packet->size);
    keyFrame = mFf->packet->flags & AV_PKT_FLAG_KEY;
    av_packet_unref(mFf->packet);
    return true;
}

} // namespace avifile
