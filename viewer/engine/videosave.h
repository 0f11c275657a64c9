#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class Channel;
class cControllerSource;

namespace VideoSaving {
struct Params;
}

// The controller's one fragment save: it turns the viewer's request into the saver's (which source,
// which camera, which range and files), starts it in that source's chain and turns what the saver
// reports into the controller's signals. Lives in the engine thread.
class cVideoSave
{
public:
    // An engine channel as the controller knows it.
    struct TKnownChannel
    {
        Channel* channel = nullptr;
        cControllerSource* source = nullptr;
        uint32_t archive = 0;
    };
    struct TEvents
    {
        std::function<void()> started;
        std::function<void(int)> progress; // per cent, rising, 100 last when the save succeeded
        std::function<void()> finished;
        std::function<void(const QString&)> failed; // a clear message before `finished`
    };

    // `context` is the object the saver's reports are queued to (the controller).
    cVideoSave(QObject* context, TEvents events);

    // Starts a save, or says why not: `started`, then `failed` and `finished` at once.
    void Start(const VideoSaving::Params& params, const std::vector<TKnownChannel>& known);
    void Cancel();
    // The source is about to go: a save running there ends.
    void SourceGone(const cControllerSource* source);
    bool Running() const { return mSource != nullptr; }

private:
    void OnReport(uint32_t generation, uint32_t kind, int32_t value);
    void Fail(const QString& text);
    void End();

    QObject* mContext;
    TEvents mEvents;
    cControllerSource* mSource = nullptr; // the source saving now
    uint32_t mGeneration = 0;             // tells reports of an earlier save apart
    int mProgress = 0;
    bool mCancelled = false;
};
