// Recorder answers of every kind, arriving in any pieces, through the network readers' framing,
// decoding and whole-block release: nothing may read past the bytes, want fewer bytes than it
// has while unfinished, change its mind about an answer's end, or hold more than one block.
#include "bricks/readers/net/answerdecode.h"
#include "bricks/readers/net/answerframing.h"
#include "bricks/readers/net/archiveframer.h"
#include "bricks/readers/net/livequeue.h"

#include "bricks/messages/catalogue/notifications.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace netproto;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Piece lengths from a seed byte: short pieces, long pieces, or the whole at once.
size_t pieceLength(uint32_t& state, size_t left, uint8_t style)
{
    state = state * 1103515245u + 12345u;
    switch (style % 3) {
    case 0:
        return std::min<size_t>(left, 1 + (state >> 16) % 7);
    case 1:
        return std::min<size_t>(left, 1 + (state >> 16) % 5000);
    default:
        return left;
    }
}

void frameInPieces(eRequest kind, std::span<const uint8_t> in, uint8_t style)
{
    cAnswerFramer whole;
    const TFrame atOnce = whole.frame(kind, in);
    cAnswerFramer framer;
    uint32_t state = style;
    size_t have = 0;
    TFrame last;
    bool settled = false;
    while (have < in.size()) {
        have += pieceLength(state, in.size() - have, style);
        const TFrame f = framer.frame(kind, in.first(have));
        if (settled) {
            // Once an answer's end or its fault is known, more bytes do not change it.
            check(f.status == last.status && (f.unframeable() || f.size == last.size));
            continue;
        }
        switch (f.status) {
        case TFrame::eStatus::NeedMore:
            check(f.size > have);
            break;
        case TFrame::eStatus::Complete:
            check(f.size <= have);
            settled = !carriesArchiveBytes(kind);
            break;
        case TFrame::eStatus::Unframeable:
            check(f.error != nullptr);
            settled = true;
            break;
        }
        last = f;
    }
    if (!carriesArchiveBytes(kind) && !in.empty())
        check(atOnce.status == last.status && (atOnce.unframeable() || atOnce.size == last.size));
    if (atOnce.complete()) {
        const auto answer = in.first(size_t(atOnce.size));
        switch (kind) {
        case eRequest::FileList:
            archiveList(decodeFileList(answer));
            break;
        case eRequest::IndexState:
            indexingPercent(answer);
            break;
        case eRequest::Activity:
            check(decodeActivity(answer).ok);
            break;
        case eRequest::Events: {
            std::bitset<256> all;
            all.set();
            const QByteArray list = eventsToEventList2(answer, all);
            for (const TEvent2Entry& e : eventList2Table(list))
                eventList2Events(list, e.channel);
            break;
        }
        default:
            break;
        }
    }
}

void releaseInPieces(std::span<const uint8_t> in, uint8_t style)
{
    cArchiveFramer framer;
    cLiveQueue queue(4096);
    uint32_t state = style;
    QByteArray out;
    size_t fed = 0;
    while (fed < in.size()) {
        const size_t n = pieceLength(state, in.size() - fed, style);
        std::vector<cArchiveFramer::TMark> marks;
        const QByteArray released = framer.feed(in.subspan(fed, n), &marks);
        for (const auto& m : marks)
            check(m.offset < uint64_t(released.size()));
        queue.append(released, marks);
        while (!queue.empty() && (state & 1))
            queue.take();
        out += released;
        fed += n;
        check(framer.held() <= 2 * 65535 + 20);
        if (style & 0x80)
            framer.dropHeld();
    }
    if (!(style & 0x80))
        check(out.size() + qsizetype(framer.held()) == qsizetype(in.size()) &&
              std::equal(out.begin(), out.end(), reinterpret_cast<const char*>(in.data())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t style = data[1];
    // An exact-size copy, so that a read past the end is a heap overflow.
    std::vector<uint8_t> copy(data + 2, data + size);
    const std::span<const uint8_t> in(copy);

    checkLogin(in);
    if (selector % (kRequestKinds + 1) == kRequestKinds)
        releaseInPieces(in, style);
    else
        frameInPieces(eRequest(selector % (kRequestKinds + 1)), in, style);
    return 0;
}
