/*
 * Turns the arrivals recorded by each channel's input probe into values a test can compare. The
 * waits rescan those arrivals at each poll and keep no state between calls, so a notification that
 * came before the wait began counts too. A chunk request first notes how many arrivals each probe
 * holds, then sends the command and looks only at what came later. Playing a range repeats that
 * request, feeding the start time of each chunk into the next one.
 */
#include "tests/bricks/sources/chainrun.h"

#include "bricks/messages/catalogue/blocks.h"

#include <QTest>

namespace sourcetest {

namespace {

// Keeps this thread's events flowing while it waits.
bool waitFor(const std::function<bool()>& ready, int timeoutMs)
{
    return QTest::qWaitFor(ready, timeoutMs);
}

size_t countNotify(const CProbeBrick& probe, uint32_t subKind)
{
    size_t n = 0;
    for (const CProbeBrick::Arrival& a : probe.Arrivals())
        n += notifySubKind(a.block) == subKind ? 1 : 0;
    return n;
}

} // namespace

// The lowest byte becomes the first character: 0x35303057 gives 0x57, 0x30, 0x30, 0x35, which
// reads "W005".
QString fourccText(uint32_t word)
{
    QString s;
    for (int i = 0; i < 4; ++i)
        s += QChar(char((word >> (8 * i)) & 0xFF));
    return s;
}

std::vector<cMemBlock> blocksOf(const CProbeBrick& probe, uint32_t kind, size_t want)
{
    const auto matching = [kind](const CProbeBrick& p) {
        std::vector<cMemBlock> out;
        for (const CProbeBrick::Arrival& a : p.Arrivals())
            if (a.type == kind)
                out.push_back(a.block);
        return out;
    };
    // With want at 0 the condition can't come true, so the full 100 ms pass. The outcome of the
    // wait is not returned: after a timeout the caller gets the blocks that did come and has to
    // check their number.
    probe.WaitUntil([&](const CProbeBrick& p) { return want > 0 && matching(p).size() >= want; },
                    want > 0 ? 10000 : 100);
    return matching(probe);
}

std::vector<CProbeBrick::Arrival> arrivalsFrom(const CProbeBrick& probe, size_t from)
{
    std::vector<CProbeBrick::Arrival> all = probe.Arrivals();
    // An index past the end would make the iterator range below invalid, so it yields an empty
    // list.
    if (from >= all.size())
        return {};
    return {all.begin() + ptrdiff_t(from), all.end()};
}

bool waitTimeRange(const cTestController::TChannel& channel, uint64_t& start, uint64_t& end, int timeoutMs)
{
    const bool got = waitFor([&] { return countNotify(*channel.input, mk::kTimeRange) > 0; }, timeoutMs);
    if (!got)
        return false;
    // There is no break, so the latest time range wins when several have come. On a timeout start
    // and end keep the caller's values.
    for (const CProbeBrick::Arrival& a : channel.input->Arrivals())
        if (notifySubKind(a.block) == mk::kTimeRange) {
            const auto* range = payloadOf<TSrcTimeRange>(a.block);
            start = range->start;
            end = range->end;
        }
    return true;
}

bool waitReady(const cTestController& controller, size_t count, int timeoutMs)
{
    return waitFor(
        [&] {
            // The count is a total over the recorded arrivals, so waiting for a second ready
            // notification takes a count of 2.
            for (const cTestController::TChannel& c : controller.Channels())
                if (countNotify(*c.input, mk::kDecoderReady) < count)
                    return false;
            return true;
        },
        timeoutMs);
}

std::vector<QString> messages(const cTestController::TChannel& channel)
{
    std::vector<QString> out;
    for (const CProbeBrick::Arrival& a : channel.input->Arrivals())
        if (notifySubKind(a.block) == mk::kNotifyMessage) {
            const auto* m = payloadOf<TNotifyMessage>(a.block);
            out.push_back(m->msgClass == mk::kMsgClear ? fourccText(m->msgClass) : fourccText(m->code));
        }
    return out;
}

std::vector<TChunk> requestChunk(cTestController& controller, uint64_t timeMs, uint32_t mode, int timeoutMs)
{
    const auto& channels = controller.Channels();
    // The marks must be taken before the request goes out; otherwise the finish tag of an earlier
    // chunk would pass for the answer. A probe with 12 arrivals is read from index 12 on.
    std::vector<size_t> marks;
    for (const cTestController::TChannel& c : channels)
        marks.push_back(c.input->Arrivals().size());
    controller.RequestChunk(timeMs, mode);
    const auto finished = [&](size_t i) {
        for (const CProbeBrick::Arrival& a : arrivalsFrom(*channels[i].input, marks[i]))
            if (a.type == mk::kDecoderTag && payloadOf<TStreamTag>(a.block)->subKind == mk::kTagFinish)
                return true;
        return false;
    };
    const bool done = waitFor(
        [&] {
            for (size_t i = 0; i < channels.size(); ++i)
                if (!finished(i))
                    return false;
            return true;
        },
        timeoutMs);
    // One late channel discards the results of the others as well.
    if (!done)
        return {};
    std::vector<TChunk> out(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        for (const CProbeBrick::Arrival& a : arrivalsFrom(*channels[i].input, marks[i])) {
            if (a.kind != CProbeBrick::Kind::Data)
                continue;
            if (a.type == mk::kDecoderTag) {
                const auto* tag = payloadOf<TStreamTag>(a.block);
                if (tag->subKind == mk::kTagStart)
                    out[i].start = tag->time;
                if (tag->subKind == mk::kTagFinish) {
                    out[i].finished = true;
                    // Blocks that arrive after the finish tag don't belong to this chunk and must
                    // not be counted in it.
                    break;
                }
                continue;
            }
            ++out[i].blocks[a.type];
        }
    }
    return out;
}

std::vector<std::vector<TChunk>> playChunks(cTestController& controller, uint64_t from, uint64_t first,
                                            uint64_t last, int limit)
{
    std::vector<std::vector<TChunk>> out(controller.Channels().size());
    uint64_t at = from;
    uint32_t mode = TCmdRequestChunk::kContaining;
    for (int n = 0; n < limit; ++n) {
        const std::vector<TChunk> round = requestChunk(controller, at, mode);
        // Stopping on an empty round also keeps front() below valid.
        if (round.empty())
            break;
        // The first channel's start time stands for the round. A first chunk may start exactly at
        // `from`, which is why the repeat test needs n > 0.
        const uint64_t start = round.front().start;
        // A play that does not move on has reached the end of the range.
        if (start < first || start > last || (n > 0 && start == at))
            break;
        for (size_t i = 0; i < round.size(); ++i)
            out[i].push_back(round[i]);
        at = start;
        mode = TCmdRequestChunk::kNext;
    }
    return out;
}

} // namespace sourcetest
