#pragma once

#include "platform/intake/channelinfo.h"
#include "platform/intake/vrcevent.h"
#include "platform/intake/vrcmessage.h"
#include "viewer/channels/dspcollector.h"

#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Channel;
class DspChannel;
class IntakeThread;

namespace controllertest {

// The first chunk of every archive the generator writes, ms since the epoch.
constexpr int64_t kArchiveStart = 1'700'000'000'000;
// The frames of the 25-a-second cameras the tests record: one every 40 ms from the start.
constexpr int64_t kFrameMs = 40;

// The recorded time of the last frame at or before a position.
inline int64_t frameAtOrBefore(int64_t positionMs)
{
    return kArchiveStart + (positionMs - kArchiveStart) / kFrameMs * kFrameMs;
}

// Time moved by hand for the controller's clock: give `Source()` to the fixture. A step is moved in
// the engine thread, between two of the controller's ticks, so a tick sees one time throughout,
// from choosing a picture to reading the position it came at, however busy the machine.
class cHandClock
{
public:
    std::function<int64_t()> Source() const
    {
        return [this] { return mMs.load(); };
    }
    int64_t Now() const { return mMs.load(); }
    void Advance(int64_t ms);

private:
    std::atomic<int64_t> mMs{1'000'000};
};

// An archive written once per test process by vrc3gen into the test's folder; its path, or an
// empty one (with the reason in `error`) when it could not be made.
QString archive(const QString& name, const QStringList& arguments, QString& error);

// A picture as a video channel sent it, with the clock's position at that moment.
struct TSeen
{
    int channel = -1; // the videochannel of the element
    int64_t timeMs = -1; // the picture's recorded time ("ms")
    int64_t positionMs = -1;
    int width = 0;
    int height = 0;
};

// What a sound, GPS or patrol channel sent, with the clock's position at that moment.
struct TSent
{
    int kind = 0;
    QVariant data;
    int64_t positionMs = -1;
};

// The engine as the viewer sets it up: the engine thread with the bridge and the real engine
// controller. What the engine channels send is recorded in the engine thread as it is sent.
class cControllerFixture
{
public:
    // With `steady`, the controller's clock runs on that time (ms) rather than the wall's.
    explicit cControllerFixture(std::function<int64_t()> steady = {});
    ~cControllerFixture();

    // How many source chains the controller holds, asked in the engine thread where it lives.
    static int SourceCount();

    // A channel element of the template for a file source; null when the engine makes none.
    DspChannel* Add(const QString& type, const QString& file, int videoChannel, const QString& subtitles = {},
                    const QString& audioChannel = QStringLiteral("None"));
    // The same for any source kind ("disk" with "signature:uuid@folder", ...).
    DspChannel* AddSource(const QString& type, const QString& source, const QString& url, int videoChannel,
                          const QString& subtitles = {}, const QString& audioChannel = QStringLiteral("None"));
    // A channel element with these attributes besides "videochannel" (a recorder's, say).
    DspChannel* AddElement(const QList<QPair<QString, QString>>& attributes, int videoChannel);
    // Gives a channel back to the engine.
    void Remove(DspChannel* channel);

    // Ends the engine as the viewer does, channels still open: the controller shuts down and goes,
    // the engine thread ends; the display channels are freed after it.
    void ShutDown();

    void SetSpeed(int speed);
    void SetPosition(int64_t ms);
    int64_t Position();

    std::vector<TSeen> Pictures() const;
    void ClearPictures();
    std::vector<ChannelInfo> Infos() const;
    std::vector<VRCEventList> Events() const;
    std::vector<VRCMessage> Messages() const;
    // What sound, GPS and patrol channels sent, in order.
    std::vector<TSent> Sent() const;

    // Waits (with the suite's patience) until the condition holds over the recorded pictures.
    bool WaitForPictures(const std::function<bool(const std::vector<TSeen>&)>& condition);
    bool WaitFor(const std::function<bool()>& condition);

private:
    // Records what the engine channel sends; connected in the engine thread as it is made.
    void Listen(Channel* engine, int videoChannel);

    std::unique_ptr<IntakeThread> mThread;
    std::vector<std::pair<int, DspCollector::ChannelMaker>> mMakers; // the viewer's, given back at the end
    int mMakingVideoChannel = 0; // of the channel being made (the engine thread reads it while the caller waits)
    QDomDocument mTemplate;
    std::vector<DspChannel*> mChannels;
    mutable std::mutex mLock;
    std::vector<TSeen> mPictures;
    std::vector<ChannelInfo> mInfos;
    std::vector<VRCEventList> mEvents;
    std::vector<VRCMessage> mMessages;
    std::vector<TSent> mSent;
};

} // namespace controllertest
