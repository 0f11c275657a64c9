#include "bricks/decoders/video/viddecoder.h"

#include "platform/diduda/brickholder.h"
#include "platform/dxva/dxva.h"
#include "platform/diduda/commandblock.h"
#include "bricks/messages/catalogue/commandrecords.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace {


// The picture bytes of a block on the hardware path: the surface descriptor.
constexpr int kDescriptorBytes = int(sizeof(TDecodedSurface));

static_assert(kCodedFramePadding >= AV_INPUT_BUFFER_PADDING_SIZE,
              "the stream bricks' frames must end in at least the padding FFmpeg reads ahead");

void releaseLentBlock(void* node, uint8_t*)
{
    static_cast<cMemBlock::node*>(node)->release();
}

// A read-only FFmpeg buffer over `length` bytes of the block and the padding after them; the
// buffer holds a reference to the block's node until FFmpeg lets go of it.
AVBufferRef* lendBlock(const cMemBlock& block, const uint8_t* bytes, int length)
{
    cMemBlock::node* node = block.GetNode()->ref();
    AVBufferRef* buffer = av_buffer_create(const_cast<uint8_t*>(bytes), size_t(length) + block.GetTailSize(),
                                           &releaseLentBlock, node, AV_BUFFER_FLAG_READONLY);
    if (!buffer)
        node->release();
    return buffer;
}

const char* decoderName(uint32_t format)
{
    switch (format) {
    case mk::kFormatH264:
        return "h264";
    case mk::kFormatMjpeg:
        return "mjpeg";
    case mk::kFormatMpeg4:
        return "mpeg4";
    default:
        return nullptr;
    }
}

bool knownFormat(uint32_t format)
{
    return decoderName(format) != nullptr;
}

// A decoder that runs on dedicated hardware, or that FFmpeg can hand to a hardware accelerator.
bool hardwareCapable(const AVCodec* codec)
{
    return (codec->capabilities & AV_CODEC_CAP_HARDWARE) || avcodec_get_hw_config(codec, 0) != nullptr;
}

// The pixel formats a decoder may offer: its own list and those of its hardware configurations.
std::vector<int> formatsOf(const AVCodec* codec)
{
    std::vector<int> formats;
    if (codec->pix_fmts)
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            formats.push_back(*p);
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (!config)
            break;
        if (std::find(formats.begin(), formats.end(), int(config->pix_fmt)) == formats.end())
            formats.push_back(config->pix_fmt);
    }
    return formats;
}

} // namespace

std::vector<CVidDecoder::AccelFactory> CVidDecoder::mAccels{&CVidDecoder_DXVA::Create};

CVidDecoder::CVidDecoder()
{
    setObjectName(QStringLiteral("VidDecoder"));
}

CVidDecoder::~CVidDecoder()
{
    StopThread();
    DestroyDecoder(mMain);
    DestroyDecoder(mPreview);
    av_buffer_unref(&mInput);
    av_buffer_unref(&mSpareInput);
    av_buffer_unref(&mLent);
}

void CVidDecoder::StopThread()
{
    if (!isRunning() || QThread::currentThread() == this)
        return;
    QThread::exit(0);
    while (isRunning())
        wait(1);
}

bool CVidDecoder::IsKnownInput(const TContentDescriptor& content) const
{
    return knownFormat(content.format) && content.kind == mk::kCodedVideo;
}

void CVidDecoder::onCreate(const TBrickConfig& config)
{
    mThreadConfig = config;
    create();
    // Decoding yields to the drawing and the sound.
    const int reported = priority() == QThread::InheritPriority ? QThread::NormalPriority : priority();
    setPriority(QThread::Priority(std::max<int>(QThread::IdlePriority, reported - 2)));

    const auto* given = TBrickConfig::GetPointer<const cMemBlock>(config.param);
    if (given && given->GetType() == mk::kHWAcceleration &&
        given->GetSize() >= sizeof(SHWAccelerationContext))
        mAccelContext = *given;
    else
        mAccelContext = cAccelCmd();
    mMain.acceleration = mAccelContext.GetType() == mk::kHWAcceleration
                             ? cAccelCmd(mAccelContext).GetRecord()->context
                             : QVariant();
    mPreview.acceleration = QVariant();

    CreateDecoder(mMain, mk::kRawVideo);
    CreateDecoder(mPreview, mk::kRawPreview);
}

void CVidDecoder::OnThreadStart()
{
    mThreadConfig.queue = cWorkerThread::GetReceiver();
    SetQueueConfig(mThreadConfig);
}

void CVidDecoder::Destroy()
{
    DisconnectFromAll();
    CBrickHolder::forget(this);
    if (QThread::currentThread() == this) {
        // A handler of this brick cannot wait for its own thread: the thread that owns the
        // thread object deletes the brick, and the destructor waits there.
        QThread::exit(0);
        deleteLater();
        return;
    }
    StopThread();
    delete this;
}

bool CVidDecoder::onCtrl(const cMemBlock&)
{
    return true;
}

bool CVidDecoder::onData(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kDecoderTag:
        SendData(block);
        return true;
    case mk::kCodedVideo:
        return DecodeFrame(mMain, block);
    case mk::kCodedPreview:
        return DecodeFrame(mPreview, block);
    default:
        return true;
    }
}

bool CVidDecoder::onNotify(const cMemBlock& block)
{
    if (notifySubKind(block) == mk::kDecoderReady)
        SendData(block);
    return true;
}

const AVCodec* CVidDecoder::ProbeAcceleratedCodec(CVidDecoder_context& context, AVCodecID id)
{
    void* iterator = nullptr;
    while (const AVCodec* candidate = av_codec_iterate(&iterator)) {
        if (!av_codec_is_decoder(candidate) || candidate->id != id || !hardwareCapable(candidate))
            continue;
        context.formats = formatsOf(candidate);
        context.selectedFormat = -1;
        for (const AccelFactory& factory : mAccels) {
            std::unique_ptr<CVidDecoder_hwaccel> accelerator = factory ? factory() : nullptr;
            if (!accelerator || !accelerator->open(context))
                continue;
            // A probe only: the negotiation while decoding attaches an accelerator again.
            accelerator->lock(false);
            accelerator->close();
            accelerator.reset();
            context.accelerator.reset();
            if (context.selectedFormat >= 0)
                return candidate;
        }
    }
    return nullptr;
}

bool CVidDecoder::CreateDecoder(CVidDecoder_context& context, uint32_t outputKind)
{
    context.outputKind = outputKind;
    const char* name = decoderName(mConfig.inFormat);
    const AVCodec* named = name ? avcodec_find_decoder_by_name(name) : nullptr;
    context.codecContext = avcodec_alloc_context3(nullptr);
    if (context.codecContext)
        context.codecContext->thread_count = 1;
    const bool accelerated = context.AccelerationVariant().isValid();
    if (!accelerated || !named || !context.codecContext) {
        context.codec = named;
    } else {
        // An accelerator sizes its surfaces from the context: the recorders' usual size until the
        // stream tells.
        context.codecContext->width = 704;
        context.codecContext->height = 576;
        context.codecContext->codec_type = AVMEDIA_TYPE_VIDEO;
        context.codecContext->codec_id = named->id;
        const AVCodec* probed = ProbeAcceleratedCodec(context, named->id);
        context.codec = probed ? probed : named;
        // The decoder itself must not see that size: MJPEG would take pictures of less than
        // three quarters of it for the fields of an interlaced one.
        context.codecContext->width = 0;
        context.codecContext->height = 0;
    }
    context.picture = av_frame_alloc();
    context.bgraPicture = av_frame_alloc();
    context.packet = av_packet_alloc();
    context.owner = this;
    if (!context.codec || !context.codecContext || !context.picture || !context.bgraPicture ||
        !context.packet)
        return false;
    if (accelerated) {
        context.codecContext->opaque = &context;
        context.codecContext->get_format = &CVidDecoder::NegotiateFormat;
    }
    const bool opened = avcodec_open2(context.codecContext, context.codec, nullptr) == 0;
    // Should opening have negotiated a format already, no decoding call holds its lock.
    for (; context.callLocks > 0 && context.accelerator; --context.callLocks)
        context.accelerator->lock(false);
    context.callLocks = 0;
    return opened;
}

bool CVidDecoder::DestroyDecoder(CVidDecoder_context& context)
{
    if (context.accelerator) {
        context.accelerator->close();
        context.accelerator.reset();
    }
    avcodec_free_context(&context.codecContext);
    sws_freeContext(context.scaler);
    context.scaler = nullptr;
    av_frame_free(&context.picture);
    av_frame_free(&context.bgraPicture);
    av_packet_free(&context.packet);
    av_freep(&context.scratch);
    context.scratchSize = 0;
    context.codec = nullptr;
    context.formats.clear();
    context.selectedFormat = -1;
    context.scalerWidth = context.scalerHeight = 0;
    context.scalerFormat = -1;
    return true;
}

AVPixelFormat CVidDecoder::NegotiateFormat(AVCodecContext* codecContext, const AVPixelFormat* offered)
{
    auto& context = *static_cast<CVidDecoder_context*>(codecContext->opaque);
    const AVPixelFormat fallback = avcodec_default_get_format(codecContext, offered);
    context.formats.clear();
    for (const AVPixelFormat* p = offered; *p != AV_PIX_FMT_NONE; ++p)
        context.formats.push_back(*p);
    if (context.accelerator) {
        // A new negotiation (a new stream size, or FFmpeg refusing the format chosen a moment
        // ago): the accelerator of the old one goes, and with it the locks held through it.
        for (; context.callLocks > 0; --context.callLocks)
            context.accelerator->lock(false);
        context.accelerator->close();
        context.accelerator.reset();
    }
    for (const AccelFactory& factory : mAccels) {
        std::unique_ptr<CVidDecoder_hwaccel> accelerator = factory ? factory() : nullptr;
        if (!accelerator || !accelerator->open(context))
            continue;
        // A first opening leaves the device lock held for the decoding call.
        ++context.callLocks;
        context.accelerator = std::move(accelerator);
        if (context.selectedFormat >= 0)
            return AVPixelFormat(context.selectedFormat);
        return fallback;
    }
    return fallback;
}

const uint8_t* CVidDecoder::TakeInput(const cMemBlock& frame, const uint8_t* bytes, int length)
{
    av_buffer_unref(&mLent);
    if (frame.GetTailSize() >= AV_INPUT_BUFFER_PADDING_SIZE) {
        mLent = lendBlock(frame, bytes, length);
        if (mLent)
            return bytes;
    }
    return CopyInput(bytes, length) ? mInput->data : nullptr;
}

AVBufferRef* CVidDecoder::BufferHolding(const uint8_t* bytes, int length) const
{
    for (AVBufferRef* b : {mLent, mInput})
        if (b && bytes >= b->data && bytes + length <= b->data + b->size)
            return b;
    return nullptr;
}

bool CVidDecoder::CopyInput(const uint8_t* bytes, int length)
{
    const size_t need = size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE;
    auto usable = [need](AVBufferRef* b) { return b && b->size >= need && av_buffer_is_writable(b); };
    if (!usable(mInput)) {
        // A decoder that reads its packet on the next call (MJPEG) still holds the frame before:
        // that buffer becomes the spare, and the two take turns from then on.
        if (usable(mSpareInput)) {
            std::swap(mInput, mSpareInput);
        } else {
            const size_t size = std::max(need, mInput ? mInput->size : size_t(0));
            if (mInput && !av_buffer_is_writable(mInput)) {
                av_buffer_unref(&mSpareInput);
                mSpareInput = mInput;
                mInput = nullptr;
            }
            av_buffer_unref(&mInput);
            mInput = av_buffer_alloc(size);
            ++mInputAllocations;
            if (!mInput) {
                mInputSize = 0;
                return false;
            }
        }
        mInputSize = int(std::min<size_t>(mInput->size, INT32_MAX));
    }
    std::memcpy(mInput->data, bytes, size_t(length));
    std::memset(mInput->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
}

int CVidDecoder::Decompress(CVidDecoder_context& context, const uint8_t* bytes, int length)
{
    context.decoded = false;
    AVCodecContext* codecContext = context.codecContext;
    if (!codecContext || !avcodec_is_open(codecContext) || !context.packet || length <= 0)
        return 0;
    if (context.accelerator && !context.accelerator->isValid())
        return 0;

    if (context.accelerator) {
        context.accelerator->lock(true);
        context.callLocks = 1;
    }

    AVPacket* packet = context.packet;
    packet->data = const_cast<uint8_t*>(bytes);
    packet->size = length;
    // Bytes in a buffer of the brick's are lent to FFmpeg by reference, so it need not copy them.
    packet->buf = BufferHolding(bytes, length);
    int sent = avcodec_send_packet(codecContext, packet);
    bool got = false;
    if (sent == AVERROR(EAGAIN)) {
        // A picture of an earlier frame waits: it comes out first, then the frame goes in.
        got = avcodec_receive_frame(codecContext, context.picture) == 0;
        sent = avcodec_send_packet(codecContext, packet);
    }
    if (!got)
        got = avcodec_receive_frame(codecContext, context.picture) == 0;
    packet->buf = nullptr;
    packet->data = nullptr;
    packet->size = 0;

    for (; context.callLocks > 0 && context.accelerator; --context.callLocks)
        context.accelerator->lock(false);
    context.callLocks = 0;

    const int consumed = sent < 0 ? 0 : length;
    if (!got)
        return consumed;
    if (!context.accelerator && !UpdateScaler(context, *context.picture))
        return 0;
    context.width = context.picture->width;
    context.height = context.picture->height;
    context.decoded = true;
    return consumed;
}

bool CVidDecoder::UpdateScaler(CVidDecoder_context& context, const AVFrame& picture)
{
    // Keyed on the size and the pixel format: a new format at the same size needs a new scaler.
    if (context.scaler && picture.width == context.scalerWidth && picture.height == context.scalerHeight &&
        picture.format == context.scalerFormat)
        return true;
    context.scaler = sws_getCachedContext(context.scaler, picture.width, picture.height,
                                          AVPixelFormat(picture.format), picture.width, picture.height,
                                          AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!context.scaler) {
        context.scalerWidth = context.scalerHeight = 0;
        context.scalerFormat = -1;
        return false;
    }
    context.scalerWidth = picture.width;
    context.scalerHeight = picture.height;
    context.scalerFormat = picture.format;
    return true;
}

bool CVidDecoder::ConvertPicture(CVidDecoder_context& context, uint8_t* pixels)
{
    const AVFrame& picture = *context.picture;
    if (!context.scaler || picture.width != context.width || picture.height != context.height)
        return false;
    AVFrame& bgra = *context.bgraPicture;
    const int rowBytes = context.width * 4;
    const int stride = FFALIGN(rowBytes, 64);
    uint8_t* target = pixels;
    if (stride != rowBytes) {
        const size_t need = size_t(stride) * size_t(context.height);
        if (context.scratchSize < need) {
            av_freep(&context.scratch);
            context.scratch = static_cast<uint8_t*>(av_malloc(need));
            context.scratchSize = context.scratch ? need : 0;
            if (!context.scratch)
                return false;
        }
        target = context.scratch;
    }
    if (av_image_fill_linesizes(bgra.linesize, AV_PIX_FMT_BGRA, context.width) < 0)
        return false;
    bgra.linesize[0] = stride;
    bgra.data[0] = target;
    const int rows = sws_scale(context.scaler, picture.data, picture.linesize, 0, picture.height, bgra.data,
                               bgra.linesize);
    if (rows != context.height)
        return false;
    if (target != pixels)
        av_image_copy_plane(pixels, rowBytes, target, stride, rowBytes, context.height);
    // Pictures without alpha come out opaque; one with alpha of its own is made opaque here.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
        const size_t count = size_t(context.width) * size_t(context.height);
        for (size_t i = 0; i < count; ++i)
            pixels[4 * i + 3] = 255;
    }
    return true;
}

void CVidDecoder::SetAspect(CVidDecoder_context& context, AVRational sar)
{
    context.aspectMode = 15;
    context.aspectNum = sar.num;
    context.aspectDen = sar.den;
    if (sar.num == sar.den || sar.num == 0 || sar.den == 0)
        context.aspectMode = 1;
}

bool CVidDecoder::DecodeFrame(CVidDecoder_context& context, const cMemBlock& frameBlock)
{
    if (frameBlock.GetSize() < sizeof(TVideoData))
        return false;
    const cVideoFrameBlock frame(frameBlock);
    const int length = frame.GetExtraSize();
    const uint8_t* input = length > 0 ? TakeInput(frame, frame.GetExtra(), length) : nullptr;
    if (!input)
        return false;

    auto pictureBytes = [&] { return context.accelerator ? kDescriptorBytes : context.pictureBytes; };
    cVideoPictureBlock out(nullptr, pictureBytes(), context.outputKind);
    bool produced = false;
    int offset = 0;
    while (true) {
        const int widthBefore = context.width;
        const int heightBefore = context.height;
        const int consumed = Decompress(context, input + offset, length - offset);
        if (context.decoded) {
            produced = true;
            if (context.width != widthBefore || context.height != heightBefore) {
                context.pictureBytes = context.width * context.height * 4;
                SetAspect(context, context.codecContext->sample_aspect_ratio);
            }
            // A new size, or an accelerator that came or went during the call.
            if (out.GetExtraSize() != pictureBytes())
                out = cVideoPictureBlock(nullptr, pictureBytes(), context.outputKind);
            if (context.accelerator) {
                context.accelerator->lock(true);
                context.accelerator->describe(
                    *context.picture, std::span<uint8_t>(out.GetWritableExtra(), size_t(kDescriptorBytes)));
                context.accelerator->lock(false);
            } else if (!ConvertPicture(context, out.GetWritableExtra())) {
                context.decoded = false;
                produced = false;
                break;
            }
        }
        if (consumed <= 0)
            break;
        offset += consumed;
        if (offset >= length || consumed == 1 || produced)
            break;
    }
    // FFmpeg holds a reference of its own to a lent block for as long as it needs the bytes.
    av_buffer_unref(&mLent);
    if (!produced)
        return false;

    TVideoData head = *frame.GetRecord();
    head.reserved = 0;
    head.width = uint32_t(context.width);
    head.height = uint32_t(context.height);
    head.bytesPerPixel = 4;
    head.aspectMode = uint32_t(context.aspectMode);
    head.aspectNum = uint32_t(context.aspectNum);
    head.aspectDen = uint32_t(context.aspectDen);
    *out.GetWritableRecord() = head;
    SendData(out);
    return true;
}
