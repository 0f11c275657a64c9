/*
 * Turns each data block that reaches a sink into a printed line, a count and, for one chosen
 * channel, bytes in a file. viewOf finds the kind, time and elementary bytes, and Block hands that
 * view to blockLine and to the file. SetElementaryFile has to come before the blocks whose bytes
 * are wanted. Finish comes after the last block, because failed writes are reported only there.
 */
#include "tools/brickdump/blockline.h"

#include "bricks/messages/catalogue/blocks.h"
#include "bricks/messages/catalogue/bytes.h"

#include <cstring>

namespace {

// The head before the elementary bytes of each kind; its first field is the time in ms.
struct TKnownKind
{
    uint32_t kind;
    // The smallest size a block of this kind may have; what follows it is the elementary part.
    size_t head;
    bool elementary;
};

constexpr TKnownKind kKinds[] = {
    {mk::kCodedVideo, sizeof(TVideoData), true},    {mk::kCodedPreview, sizeof(TVideoData), false},
    {mk::kRawVideo, sizeof(TVideoData), true},      {mk::kRawPreview, sizeof(TVideoData), false},
    {mk::kCodedSound, sizeof(TSoundData), true},    {mk::kRawSound, sizeof(TSoundData), true},
    {mk::kEncodedText, sizeof(TEncodedText), true}, {mk::kRawBinary, sizeof(TRawBinaryData), true},
};

} // namespace

TBlockView viewOf(const cMemBlock& block)
{
    TBlockView view;
    view.kind = block.GetType();
    const auto* p = static_cast<const uint8_t*>(block.GetData());
    const size_t size = block.GetSize();
    // Tags leave before the table is searched, so their bytes stay empty. If the payload cannot be
    // had, the view keeps the tag's own kind and no time.
    if (view.kind == mk::kStreamTag) {
        if (const auto* tag = payloadOf<TStreamTag>(block)) {
            view.time = tag->time;
            view.kind = streamTagKind(block);
        }
        return view;
    }
    for (const TKnownKind& k : kKinds) {
        // The size test also keeps size - k.head from wrapping. A block shorter than its head
        // leaves the loop and is shown whole, without a time.
        if (k.kind != view.kind || size < k.head)
            continue;
        view.time = cByteReader({p, size}).u64();
        view.bytes = {p + k.head, size - k.head};
        view.elementary = k.elementary;
        return view;
    }
    view.bytes = {p, size};
    return view;
}

QByteArray blockLine(uint32_t channel, const TBlockView& view)
{
    char line[128];
    const std::string kind = fourccText(view.kind);
    // This asks whether there is a time, not whether it is nonzero: time 0 prints t=0, a missing
    // time prints t=-.
    if (view.time)
        std::snprintf(line, sizeof line, "%s ch=%u t=%llu len=%zu\n", kind.c_str(), channel,
                      static_cast<unsigned long long>(*view.time), view.bytes.size());
    else
        std::snprintf(line, sizeof line, "%s ch=%u t=- len=%zu\n", kind.c_str(), channel, view.bytes.size());
    return QByteArray(line);
}

bool cLineOutput::SetElementaryFile(const QString& path, uint32_t channel)
{
    mEs.setFileName(path);
    if (!mEs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    mEsChannel = channel;
    return true;
}

void cLineOutput::Block(uint32_t channel, const cMemBlock& block)
{
    const TBlockView view = viewOf(block);
    // Counted before the test of mOut, so an output with a null stream still counts.
    ++mCounts[{channel, view.kind}];
    if (mOut) {
        const QByteArray line = blockLine(channel, view);
        std::fwrite(line.constData(), 1, size_t(line.size()), mOut);
    }
    // After one short write nothing more goes into the file, so it never continues behind a gap;
    // lines and counts go on.
    if (mEsChannel && *mEsChannel == channel && view.elementary && !view.bytes.empty() && !mEsFailed) {
        const auto n = qint64(view.bytes.size());
        if (mEs.write(reinterpret_cast<const char*>(view.bytes.data()), n) != n)
            mEsFailed = true;
    }
}

bool cLineOutput::Finish(QString& error)
{
    if (mOut)
        std::fflush(mOut);
    if (mEs.isOpen()) {
        // Closing flushes what QFile still buffers, so error() is asked afterwards; mEsFailed
        // remembers a write that failed earlier.
        mEs.close();
        if (mEsFailed || mEs.error() != QFileDevice::NoError) {
            error = QStringLiteral("%1: cannot be written").arg(mEs.fileName());
            return false;
        }
    }
    return true;
}
