#pragma once

// Drives a source built by the test controller the way the engine plays: a time range, a play,
// then chunk requests one at a time, and reads what reached each decoder's input.
#include "tests/support/testenv.h"
#include "tests/controller/testcontroller.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace sourcetest {

// What one channel received for one chunk request.
struct TChunk
{
    uint64_t start = 0;             // the time of its start tag
    std::map<uint32_t, int> blocks; // data blocks by kind, tags left out
    bool finished = false;

    int count(uint32_t kind) const
    {
        const auto it = blocks.find(kind);
        return it == blocks.end() ? 0 : it->second;
    }
};

// Arrivals of a decoder input probe from index `from` on.
std::vector<CProbeBrick::Arrival> arrivalsFrom(const CProbeBrick& probe, size_t from);

// The time range the source sent ("TimR") to a channel; false when none came in time.
bool waitTimeRange(const cTestController::TChannel& channel, uint64_t& start, uint64_t& end,
                   int timeoutMs = ovtest::kPatienceMs);
// True once every channel has had `count` ready notifications ("RdyD").
bool waitReady(const cTestController& controller, size_t count = 1, int timeoutMs = ovtest::kPatienceMs);
// The codes of the message notifications a channel got, in order ("W005", "Cewg" as its class).
std::vector<QString> messages(const cTestController::TChannel& channel);

// Sends one chunk request and waits until every channel has finished its chunk; one result per
// channel, in the controller's channel order. Empty when a channel did not finish in time.
std::vector<TChunk> requestChunk(cTestController& controller, uint64_t timeMs, uint32_t mode,
                                 int timeoutMs = ovtest::kPatienceMs);

// Requests the chunk holding `from`, then the next one (in the play's direction) after each,
// until a chunk starts outside [first, last], the same chunk comes again (the end) or `limit`
// chunks were played; per channel its chunks in order.
std::vector<std::vector<TChunk>> playChunks(cTestController& controller, uint64_t from, uint64_t first,
                                            uint64_t last, int limit = 40);

// The blocks of a kind that reached a probe, once `want` of them have (or after a short wait when
// none are expected, so that a block that should not come has had its chance).
std::vector<cMemBlock> blocksOf(const CProbeBrick& probe, uint32_t kind, size_t want);

QString fourccText(uint32_t word);

} // namespace sourcetest
