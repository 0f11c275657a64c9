#pragma once

#include "viewer/engine/saverequest.h"

#include <QDomElement>
#include <QImage>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class cMemBlock;
class CModalUIItem;
struct SPTZCommand;

// Pictures of a video channel that a chain playing an archive delivers ahead of the clock
// (playing backward, behind it) before the clock reaches them, at most: the display keeps that
// many waiting.
inline constexpr size_t kEnginePicturesAhead = 32;

// Where a source's chain delivers what reaches its end. Called in the source's chain thread (not
// the engine thread): implementations take their own lock.
class cEngineSourceSink
{
public:
    virtual ~cEngineSourceSink() = default;
    // A decoded picture of a video channel (0..15), 32-bit BGRA (QImage::Format_ARGB32). A picture
    // that answers a Seek or a Step carries `target`: it is the one to show for that position
    // (the last picture at or before it).
    virtual void OnPicture(uint32_t channel, uint64_t timeMs, const QImage& picture, bool target) = 0;
    // A notification that reached the end of the channel's chain: time range ("TimR"), stream
    // configuration ("SCfg"), events ("Evt "/"Evt2"), activity ("Gist"), messages ("NMsg"), ...
    // Transport notifications the source handles itself (ready, reset) are not passed on.
    virtual void OnNotification(uint32_t channel, const cMemBlock& block) = 0;
    // Any other data block at the end of the channel's chain (sound, text, binary, previews).
    virtual void OnData(uint32_t channel, const cMemBlock& block) = 0;
    // A request for the user from the source brick; to be run once in the GUI thread. The item
    // deletes itself.
    virtual void OnUIRequest(CModalUIItem* item) = 0;
};

// What names a source: every channel element with the same key shares one chain.
struct TEngineSourceKey
{
    QString source; // "file", "directory", "disk", "vrc3.archive", "vrc3.online"
    QString url;
    QString login;
    QString password; // the digest, as the template holds it

    bool operator==(const TEngineSourceKey&) const = default;
    // The key of a template's channel element; false with `error` when it names no source.
    static bool FromElement(const QDomElement& element, TEngineSourceKey& key, QString& error);
};

// One source's brick chain: the source brick made through the loader, a stream per channel and,
// behind video and sound streams, a decoder. The chain runs in a thread of its own; every
// operation here may be called from the engine thread and returns at once.
class cEngineSource
{
public:
    cEngineSource(const TEngineSourceKey& key, cEngineSourceSink* sink);
    // Stops the chain: no brick and no thread of it outlives this.
    ~cEngineSource();

    const TEngineSourceKey& Key() const;

    // Builds the source brick; false with a clear error when no plug-in takes the source.
    bool Open(QString& error);
    // A stream (and its decoder) for one archive channel; the channel takes part in the next Seek.
    bool AddChannel(uint32_t channel, QString& error);
    void RemoveChannel(uint32_t channel);
    std::vector<uint32_t> Channels() const;

    // The archive's time range once the source knows it.
    bool Range(uint64_t& startMs, uint64_t& endMs) const;

    // Starts over from `timeMs` in a direction: every video channel first delivers its picture
    // for that time, marked as the target, then follows the clock.
    void Seek(uint64_t timeMs, bool forward);
    // Plays a recorder's live cameras: every channel, those added later too, delivers its pictures
    // as they come (none is a target); Seek, Step and Follow change nothing then.
    void StartLive();
    // A camera command ("PTZc") into the channel's stream, on to the camera.
    void Ptz(uint32_t channel, const SPTZCommand& command);
    // One picture further (or back) from the last target of each video channel, marked as target.
    void Step(bool forward);
    // The master clock's position and rate (negative backward, 0 paused). The chain decodes only
    // a little ahead of the clock and asks for chunks as they are needed. Cheap; called at every
    // tick of the clock.
    void Follow(uint64_t clockMs, double rate);

    // The drawing engine's hardware context ("dxengine_ctx" in a QVariant; an invalid one for
    // none), given to the video decoders made after this call.
    void SetAcceleration(const QVariant& context);

    // What the saver reports: progress ("SPrc", per cent) and the end ("SFin", its result). Called
    // in the chain's thread.
    using SaveReport = std::function<void(uint32_t kind, int32_t value)>;
    // Starts saving a fragment through the source's saver; false with a clear error when the
    // source cannot save or a save is running. The chain plays nothing of its own until the saver
    // has finished; a Seek afterwards takes it up again.
    bool StartSave(const TSaveRequest& request, SaveReport report, QString& error);
    // Stops a running save; its end is reported as usual.
    void CancelSave();

    // Preview frames of a range and an activity histogram of `cells` cells over it, for one video
    // channel. They travel beside the play; the previews come back as decoded "RPrv" pictures and
    // the histogram as "Gist", both to the sink. A request made before the stream can take it
    // waits in the chain, the latest of each kind only.
    void AskPreview(uint32_t channel, uint64_t fromMs, uint64_t toMs);
    void AskActivity(uint32_t channel, uint64_t fromMs, uint64_t toMs, int32_t cells);

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
