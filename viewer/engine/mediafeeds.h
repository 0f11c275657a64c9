#pragma once

#include "viewer/engine/gpsdata.h"
#include "viewer/engine/sounddata.h"

#include "platform/intake/vrcmessage.h"

#include <QDomElement>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class cMemBlock;

// What a source's chain brings for the channels that are not pictures: sound (channels 16 and 17
// through their decoders), GPS positions (channel 253) and patrol records (channel 252). Blocks
// come in from the chain's thread; the engine thread asks at every tick what the clock has
// reached. Sound goes out contiguous and in step with the clock, while playing forward only;
// positions and patrol records go out once the clock passes their recorded time.
class cMediaFeeds
{
public:
    // Positions and patrol records waiting for the clock, at most; beyond it the oldest goes.
    static constexpr size_t kMaxWaiting = 4096;

    struct TOut
    {
        uint32_t channel = 0; // the archive channel it came from
        QVariant data;
    };

    // The archive channel an audio, GPS or patrol element plays: the sound stream its
    // "audiochannel" names (none for "None"), the recorder's GPS track and its patrol data. False when the element plays nothing.
    static bool ArchiveChannelOf(int kind, const QDomElement& element, uint32_t& channel);

    // Chain thread: takes a sound, GPS or patrol block; false for any other block.
    bool Take(uint32_t channel, const cMemBlock& block);

    // Engine thread. A new play from a position in a direction: what was held is forgotten, and no
    // sound from before the position is sent.
    void Restart(int64_t fromMs, bool forward);
    // Where the recording ends: sound from there on is not the recording's (the decoder fills a
    // chunk read past the end with silence) and is not sent.
    void SetEnd(int64_t endMs);
    // What is due at the clock's position; `rate` is the clock's (0 paused, negative backward).
    std::vector<TOut> Due(int64_t clockMs, double rate);
    // Damaged patrol records since the last call, as messages of their channel.
    std::vector<std::pair<uint32_t, VRCMessage>> TakeMessages();

private:
    struct TSound
    {
        sounddata::cSoundContinuity keeper;
        sounddata::cSoundPacer pacer;
    };
    struct TTimed
    {
        uint32_t channel;
        int64_t timeMs;
        QVariant data;
    };

    void Hold(uint32_t channel, int64_t timeMs, QVariant data); // under mLock

    std::mutex mLock;
    bool mForward = true;
    int64_t mFloorMs = sounddata::cSoundContinuity::kNoFloor;
    int64_t mEndMs = std::numeric_limits<int64_t>::max();
    std::map<uint32_t, TSound> mSound;
    std::map<uint32_t, std::unique_ptr<gpsdata::cGpsFeed>> mGps;
    std::deque<TTimed> mWaiting; // in the order they came
    std::vector<std::pair<uint32_t, VRCMessage>> mMessages;
};
