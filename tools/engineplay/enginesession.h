#pragma once

#include "platform/intake/channelinfo.h"
#include "platform/intake/vrcmessage.h"
#include "tools/engineplay/playsource.h"
#include "viewer/channels/dspcollector.h"

#include <QDomDocument>
#include <QImage>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Channel;
class DspChannel;
class IntakeThread;

// A picture as a video channel delivered it, handed to the session's thread.
struct TPlayPicture
{
    uint32_t channel = 0;
    int slot = 0;        // the video channel's place in the order AddVideo made them
    int64_t timeMs = -1; // the picture's recorded time (its text "ms"); -1 when it has none
    QImage image;        // shares the engine's pixels
    std::chrono::steady_clock::time_point arrived; // when the engine channel sent it
};

// The engine side of the viewer as the viewer program sets it up: the engine thread with its
// bridge and the real controller, and display channels made through the bridge from channel
// elements. What the engine channels send is handed to the callbacks in the thread that made the
// session (its event loop must run). One session per process at a time.
class cEngineSession : public QObject
{
    Q_OBJECT

public:
    cEngineSession();
    // Gives the channels back, ends the engine thread and waits for it.
    ~cEngineSession() override;

    std::function<void(const TPlayPicture&)> onPicture;
    std::function<void(uint32_t channel, const VRCMessage&)> onMessage;
    std::function<void(const ChannelInfo&)> onInfo;

    // A video channel of the source; false, with the error, when the controller makes none.
    bool AddVideo(const TPlaySource& source, uint32_t channel, QString& error);
    // The information channel of one of the source's channels (time range, zone rule, frame rate).
    bool AddInfo(const TPlaySource& source, uint32_t channel, QString& error);

    void SetSpeed(int speed);
    // UTC milliseconds since 1970.
    void SetPosition(int64_t ms);
    int64_t Position();

private:
    // Makes the display channel; `listen` connects to its engine channel in the engine thread as
    // it is made.
    DspChannel* add(const TPlaySource& source, const QString& type, uint32_t channel,
                    const std::function<void(Channel*)>& listen, QString& error);

    std::unique_ptr<IntakeThread> mThread;
    QDomDocument mTemplate; // the channel elements the display channels keep
    std::vector<DspChannel*> mChannels;
    int mVideoChannels = 0;
    std::function<void(Channel*)> mListen; // for the channel being made
    std::vector<std::pair<int, DspCollector::ChannelMaker>> mMakers; // the viewer's, given back at the end
};
