/*
 * Turns compressed packets into 32-bit images. create() opens the named FFmpeg decoder, append()
 * feeds it one packet and drains the finished pictures, and convert() writes each into one reused
 * buffer that mImage wraps, after which onFrame goes out. Until create() has succeeded, append()
 * does nothing. The scaling setup is kept until the coded size, the pixel format or the output
 * height changes.
 */
#include "apps/export/vrctoavi/viddecoder.h"

#include "platform/avifile/bandscaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace vrcexport {

struct cVidDecoder::TFfmpeg
{
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;       // stretching pictures
    avifile::cBandScaler sameSize;      // the others

    // FFmpeg's free functions accept null members, so a half-built set left by a failing create()
    // is released the same way.
    ~TFfmpeg()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

cVidDecoder::cVidDecoder(QObject* parent) : QObject(parent) {}

cVidDecoder::~cVidDecoder() = default;

int cVidDecoder::outputHeight(int height, int num, int den)
{
    // The width is kept and the height corrected instead: 288 lines at aspect 12:11 give 288 * 11
    // / 12 = 264.
    qint64 h = height;
    if (num > 0 && den > 0 && num != den)
        h = h * den / num;
    return h > 0 && h <= kMaxSide ? int(h) : 0;
}

void cVidDecoder::release()
{
    mFf.reset();
    mCodedWidth = mCodedHeight = mCodedFormat = -1;
    mPixels.clear();
    mImage = QImage();
}

bool cVidDecoder::create(const QString& decoderName)
{
    release();
    const AVCodec* codec = avcodec_find_decoder_by_name(decoderName.toLatin1().constData());
    if (!codec)
        return false;
    // Held locally until the decoder is open, so a non-null mFf means that append() can use it.
    auto ff = std::make_unique<TFfmpeg>();
    ff->context = avcodec_alloc_context3(codec);
    ff->frame = av_frame_alloc();
    ff->packet = av_packet_alloc();
    if (!ff->context || !ff->frame || !ff->packet || avcodec_open2(ff->context, codec, nullptr) < 0)
        return false;
    mFf = std::move(ff);
    return true;
}

void cVidDecoder::append(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !mFf)
        return;
    // One payload is one packet; a packet the decoder refuses is dropped, never retried.
    AVPacket* packet = mFf->packet;
    // The packet's own memory has the padding FFmpeg needs behind the data, which the caller's
    // array doesn't promise.
    if (av_new_packet(packet, int(bytes.size())) < 0)
        return;
    std::memcpy(packet->data, bytes.constData(), size_t(bytes.size()));
    const int sent = avcodec_send_packet(mFf->context, packet);
    av_packet_unref(packet);
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return;
    // A packet may complete no picture or several, so the loop runs until the decoder has none to
    // give.
    while (avcodec_receive_frame(mFf->context, mFf->frame) >= 0) {
        if (convert())
            emit onFrame(mImage);
        av_frame_unref(mFf->frame);
    }
}

bool cVidDecoder::convert()
{
    const AVFrame* f = mFf->frame;
    const AVRational sar = mFf->context->sample_aspect_ratio;
    const int width = f->width;
    const int height = outputHeight(f->height, sar.num, sar.den);
    if (width <= 0 || width > kMaxSide || height == 0 || f->height <= 0)
        return false;
    const qsizetype bytes = qsizetype(width) * height * 4;
    if (mImage.width() != width || mImage.height() != height || mPixels.size() != bytes ||
        mCodedWidth != f->width || mCodedHeight != f->height || mCodedFormat != f->format) {
        // mImage points into mPixels, so it is dropped before the resize can move that memory.
        mImage = QImage();
        mPixels.resize(bytes);
        sws_freeContext(mFf->scaler);
        mFf->scaler = nullptr;
        bool made = false;
        // The width never changes, so equal heights mean that nothing is stretched.
        if (height == f->height) {
            made = mFf->sameSize.init(f->width, f->height, f->format, AV_PIX_FMT_BGRA);
        } else {
            mFf->sameSize.reset();
            mFf->scaler = sws_getContext(f->width, f->height, AVPixelFormat(f->format), width, height,
                                         AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
            made = mFf->scaler;
        }
        mCodedWidth = f->width;
        mCodedHeight = f->height;
        mCodedFormat = f->format;
        if (!made) {
            mCodedWidth = -1;
            return false;
        }
        // Wraps the buffer without copying; BGRA bytes read as RGB32 on a little-endian machine.
        mImage = QImage(reinterpret_cast<const uchar*>(mPixels.constData()), width, height, width * 4,
                        QImage::Format_RGB32);
    }
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(mPixels.data())};
    const int stride[4] = {width * 4};
    if (mFf->scaler)
        return sws_scale(mFf->scaler, f->data, f->linesize, 0, f->height, dst, stride) > 0;
    mFf->sameSize.scale(f->data, f->linesize, dst, stride);
    return true;
}

} // namespace vrcexport
