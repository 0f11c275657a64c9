#pragma once

// What the engine tests share: archives made once per process by vrc3gen, and a sink that keeps
// what a source chain delivers and lets a test wait for it.
#include "viewer/engine/enginesource.h"

#include <QImage>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class cFakeRecorderHost;

namespace enginetest {

// Every test archive starts here (Unix seconds) and holds 12 s of 320x240 video at 10 frames a
// second on camera 0: frame i at kStartMs + 100 * i.
constexpr uint64_t kStartMs = 1700000000000ull;
constexpr uint64_t kFrameMs = 100;
constexpr int kFrames = 120;

// "h264" (key frames every 2 s, so they fall inside chunks), "mpeg4", "mjpeg"; "av" adds IMA
// sound on 16 and a text channel 128 to the H.264 camera; "folder" is a folder of two such H.264
// recordings, the second starting where the first ends. Empty with a test failure when it cannot
// be made.
QString archive(const QString& kind);
// The H.264 elementary stream the "h264" archive holds.
QString h264StreamPath();
// True when ffmpeg, which vrc3gen needs, is there.
bool haveFfmpeg();

struct TPicture
{
    uint32_t channel = 0;
    uint64_t time = 0;
    bool target = false;
    QImage image;
};

class cTestSink : public cEngineSourceSink
{
public:
    void OnPicture(uint32_t channel, uint64_t timeMs, const QImage& picture, bool target) override;
    void OnNotification(uint32_t channel, const cMemBlock& block) override;
    void OnData(uint32_t channel, const cMemBlock& block) override;
    void OnUIRequest(CModalUIItem* item) override;

    // Waits (with the suite's patience) until the condition over the pictures holds; false when
    // it never did.
    bool WaitFor(const std::function<bool(const std::vector<TPicture>&)>& done);
    // The next target picture after the first `after` pictures, waited for.
    bool WaitTarget(size_t after, TPicture& found);
    std::vector<TPicture> Pictures();
    size_t Count();
    // Data blocks by kind for a channel.
    int DataCount(uint32_t channel, uint32_t kind);
    // Waits for a message notification with the code; false when none came.
    bool WaitMessage(uint32_t code);

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<TPicture> mPictures;
    std::vector<std::pair<uint32_t, uint32_t>> mData; // channel, kind
    std::vector<uint32_t> mMessages;                  // message codes
};

// The picture time for a seek to `t`: the last frame at or before it, the first when before all.
uint64_t expectedAt(uint64_t t);

// Opens the source (the plug-ins from the build) and adds the channels, or a test failure.
void openChannels(cEngineSource& source, const std::vector<uint32_t>& channels);
// A source opened on the archive with the given channels, or a test failure.
std::unique_ptr<cEngineSource> openSource(const QString& path, cTestSink& sink,
                                          std::vector<uint32_t> channels = {0});

// Starts a simulated recorder serving the archive, whose login is "admin" with the password
// "secret", and gives the key of its archive; false with the reason.
bool startRecorder(cFakeRecorderHost& recorder, const QString& path, TEngineSourceKey& key, QString& error);

} // namespace enginetest
