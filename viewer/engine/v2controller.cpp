/*
 * Plays recordings and live cameras for a set of channels against one master clock. Creating a
 * channel finds or opens the source chain for its key, so channels with equal keys share a chain,
 * and acquires the archive channels it needs. A timer then drives the work: a tick empties the
 * trays the sources filled, sends timeline requests, seeks sources that joined and hands out what
 * the clock has reached. Speed and position changes go to the clock and, where chains must start
 * over, reach the sources as seeks. Channels hold plain pointers to sources, so a channel must go
 * before its source.
 */
#include "viewer/engine/v2controller.h"

#include "viewer/engine/controllersource.h"
#include "viewer/engine/diskfolders.h"
#include "viewer/engine/enginepreviews.h"
#include "viewer/engine/enginevideochannel.h"
#include "viewer/engine/infostate.h"
#include "viewer/engine/livecontrol.h"
#include "viewer/engine/masterclock.h"
#include "viewer/engine/onscreenevents.h"
#include "viewer/engine/uirequests.h"
#include "viewer/engine/videosave.h"

#include "bricks/messages/catalogue/blocks.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/kinds.h"
#include "platform/gantry/debuglog.h"
#include "platform/intake/channel.h"

#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The clock's tick: pictures are picked and the chains told the position this often.
constexpr int kTickMs = 10;

// The match is exact and case-sensitive: "video" is found, while "Video" or an empty type gives
// Unknown, which createChannel refuses.
int kindOfType(const QString& type)
{
    static const std::pair<const char*, int> kinds[] = {
        {"audio", Channel::Audio}, {"video", Channel::Video},   {"event", Channel::Event},
        {"info", Channel::Information}, {"gps", Channel::GPS}, {"patrol", Channel::Patrol},
    };
    for (const auto& [name, kind] : kinds)
        if (type == QLatin1String(name))
            return kind;
    return Channel::Unknown;
}

// The archive channel an element's "videochannel" names; 0 when absent or not a number.
uint32_t archiveChannelOf(const QDomElement& element)
{
    bool ok = false;
    const int value = element.attribute(QStringLiteral("videochannel")).toInt(&ok);
    // A negative number parses well but would turn into a huge channel number when made unsigned,
    // so "-1" gives 0 just as "abc" does.
    return ok && value >= 0 ? uint32_t(value) : 0;
}

// The text streams an element's "subtitles" lists.
std::vector<uint32_t> subtitlesOf(const QDomElement& element)
{
    // Words that are not numbers or exceed 255 are skipped without spoiling the rest: "3 x 300 7"
    // gives 3 and 7. Duplicates stay in the list; createChannel passes over them when it acquires
    // the streams.
    std::vector<uint32_t> streams;
    const QStringList words = element.attribute(QStringLiteral("subtitles")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        bool ok = false;
        const uint value = word.toUInt(&ok);
        if (ok && value <= 255)
            streams.push_back(value);
    }
    return streams;
}

void logLine(const QString& text)
{
    cDebugLog::Write_to_log(QStringLiteral("cV2Controller: %1").arg(text));
}

} // namespace

struct cV2Controller::TImpl
{
    struct TChannel
    {
        std::unique_ptr<Channel> channel;
        cControllerSource* source = nullptr; // null for kinds that play nothing yet
        uint32_t archive = 0;
        std::vector<uint32_t> subtitles;
        cInfoState info; // information channels
        // Holds one entry for each successful Acquire, the channel's own archive first.
        // DeleteChannel releases exactly these, so an entry missing or doubled here would upset
        // the source's count of users.
        std::vector<uint32_t> acquired; // the archive channels it uses in its source's chain
        cOnScreenEvents onScreen; // event channels

        // Wider than comparing with the archive field: an event channel also uses the text streams
        // it acquired, and their messages and events must reach it too.
        bool Uses(uint32_t archive) const
        {
            return std::find(acquired.begin(), acquired.end(), archive) != acquired.end();
        }
    };

    explicit TImpl(cMasterClock::TimeSource steady) : clock(std::move(steady)) {}

    cMasterClock clock;
    QTimer timer;
    // Held by pointer, so the raw source pointers in the channels and in the camera command
    // handlers stay valid while this vector grows.
    std::vector<std::unique_ptr<cControllerSource>> sources;
    std::vector<TChannel> channels;
    std::unique_ptr<cDiskFolders> disks;
    QVariant acceleration; // the drawing engine's context for the video decoders
    std::unique_ptr<cVideoSave> save;
    std::vector<Channel*> saveAudience; // the channels a refused or failed save is told on

    cControllerSource* FindSource(const TEngineSourceKey& key)
    {
        for (auto& source : sources)
            if (source->Key() == key)
                return source.get();
        return nullptr;
    }
    // Call this after a channel has released its archives. The save is told first, while the
    // pointer is still good; after the erase, whatever kept it would point at a destroyed source.
    void DropSourceIfUnused(cControllerSource* source)
    {
        if (!source || !source->Unused())
            return;
        save->SourceGone(source);
        sources.erase(std::remove_if(sources.begin(), sources.end(),
                                     [source](const auto& s) { return s.get() == source; }),
                      sources.end());
    }

    // The video channels of a source begin to wait for their pictures of a new position.
    int AwaitTargets(cControllerSource* source)
    {
        // Pictures still lying in the tray belong to the old position. Left there, the next tick
        // would deliver them to channels that already wait for the new one.
        source->DropPictures();
        int count = 0;
        for (auto& c : channels)
            if (c.source == source && c.channel->kind == Channel::Video) {
                static_cast<cEngineVideoChannel*>(c.channel.get())->AwaitTarget();
                ++count;
            }
        // The count is of channels, not cameras: two video channels showing the same archive
        // channel give 2, and Deliver reports an arrival to the clock separately for each of them.
        return count;
    }

    // Every source starts over from the position; the clock holds until their pictures came.
    void SeekAll(int64_t positionMs)
    {
        int targets = 0;
        for (auto& c : channels)
            c.onScreen.Jumped();
        for (auto& source : sources) {
            if (livecontrol::IsLive(source->Key()))
                continue; // live cameras have no position to go to
            targets += AwaitTargets(source.get());
            // Cleared here as well, so that a source which had just joined is not sought a second
            // time by SeekNewSources.
            source->needsSeek = false;
            source->Media().Restart(positionMs, clock.Forward());
            // The engine takes an unsigned time. A position before the epoch, such as -5, would
            // wrap to an enormous one, so it is raised to 0.
            source->Engine().Seek(uint64_t(std::max<int64_t>(positionMs, 0)), clock.Forward());
        }
        // The clock moves last because the number of pictures to wait for is known only after the
        // loop has been through the sources.
        clock.Seek(positionMs, targets);
    }

    // Sources with new channels join at the clock's position; the first one to know its range
    // gives the clock its start.
    void SeekNewSources()
    {
        // Runs on every tick, and the needsSeek flag makes it act once for a source that joined. A
        // source that cannot be started yet keeps its flag and is tried again on the next tick.
        for (auto& source : sources) {
            if (!source->needsSeek)
                continue;
            if (livecontrol::IsLive(source->Key())) {
                source->needsSeek = false;
                source->Engine().StartLive();
                continue;
            }
            if (!clock.HasPosition()) {
                uint64_t start = 0, end = 0;
                // The range is not known yet, so this source cannot place the clock; a later one
                // in the list may.
                if (!source->Engine().Range(start, end))
                    continue;
                // SeekAll starts the recorded sources together, this one included, so there is
                // nothing left to do for them. Live sources further down the list keep their flag
                // until the next tick.
                SeekAll(int64_t(start));
                return;
            }
            source->needsSeek = false;
            const int64_t position = clock.Position();
            // Unlike SeekAll, this leaves the other sources playing from where they are: the clock
            // keeps its position and is merely held for the pictures of the source that joins.
            clock.Hold(AwaitTargets(source.get()));
            source->Media().Restart(position, clock.Forward());
            source->Engine().Seek(uint64_t(std::max<int64_t>(position, 0)), clock.Forward());
        }
    }

    void TakeTrays()
    {
        // Each tray is taken whole and then shared out, so one item can go to several channels.
        // Messages and events go to the channels that use the archive channel in any way; reported
        // information, previews and activity need it to be the channel's own.
        for (auto& source : sources) {
            cControllerSource::TTray tray = source->TakeTray();
            if (livecontrol::IsLive(source->Key()))
                ShowLive(source.get(), tray.pictures);
            else
                for (const auto& picture : tray.pictures)
                    Deliver(source.get(), picture);
            for (const auto& [archive, message] : tray.messages)
                for (auto& c : channels)
                    if (c.source == source.get() && c.Uses(archive))
                        emit c.channel->sigMessage(message);
            for (const auto& [archive, events] : tray.events)
                for (auto& c : channels)
                    if (c.source == source.get() && c.channel->kind == Channel::Event && c.Uses(archive)) {
                        // The list is kept as well as sent: Tick later asks onScreen which of
                        // these events the clock has passed. Storing is done per archive channel,
                        // so the lists of a camera and its text streams do not replace one another
                        // here.
                        c.onScreen.SetListed(archive, events);
                        emit c.channel->sigData(QVariant::fromValue(events));
                    }
            for (const auto& [archive, info] : tray.info)
                for (auto& c : channels)
                    if (c.source == source.get() && c.archive == archive &&
                        c.channel->kind == Channel::Information)
                        c.info.SetReported(info);
            for (const auto& preview : tray.previews)
                for (auto& c : channels)
                    if (c.source == source.get() && c.archive == preview.channel && c.channel->kind == Channel::Video)
                        enginepreviews::ShowPreview(*static_cast<cEngineVideoChannel*>(c.channel.get()),
                                                    preview.timeMs, preview.image);
            for (const auto& answer : tray.activity)
                for (auto& c : channels)
                    if (c.source == source.get() && c.archive == answer.channel && c.channel->kind == Channel::Video)
                        enginepreviews::ShowActivity(*static_cast<cEngineVideoChannel*>(c.channel.get()),
                                                     answer.gist);
        }
    }

    // Live pictures are shown as they come, whatever the clock: of those that came since the last
    // tick, each camera shows the one that came last.
    void ShowLive(cControllerSource* source, const std::vector<cControllerSource::TPicture>& pictures)
    {
        for (auto& c : channels) {
            if (c.source != source || c.channel->kind != Channel::Video)
                continue;
            // Searching from the back finds the last arrival, not the highest time. With pictures
            // (camera 1, 100), (camera 2, 105), (camera 1, 110) in the tray, camera 1 shows 110
            // and camera 2 shows 105.
            const auto newest = std::find_if(pictures.rbegin(), pictures.rend(),
                                             [&c](const auto& p) { return p.channel == c.archive; });
            if (newest != pictures.rend())
                static_cast<cEngineVideoChannel*>(c.channel.get())->Add(newest->timeMs, newest->image, true);
        }
    }

    void Deliver(cControllerSource* source, const cControllerSource::TPicture& picture)
    {
        for (auto& c : channels) {
            if (c.source != source || c.archive != picture.channel || c.channel->kind != Channel::Video)
                continue;
            auto* video = static_cast<cEngineVideoChannel*>(c.channel.get());
            // A true result means the channel was waiting for this picture, and the clock may
            // count one target fewer. A target it did not wait for can come from a single step,
            // which setSpeed starts without AwaitTargets.
            if (video->Add(picture.timeMs, picture.image, picture.target)) {
                clock.TargetArrived();
            } else if (picture.target && cMasterClock::IsPausedSpeed(clock.Speed()) && clock.Speed() != 0) {
                // A single step landed: the clock moves on to it.
                const int64_t position = clock.Position();
                const int64_t landed = int64_t(picture.timeMs);
                // The clock moves only in the direction of the step. At position 1000, a step
                // forward landing at 1040 moves it to 1040, while a picture at 990 leaves it
                // alone; for a step back it is the other way round. With several cameras, a nearer
                // landing therefore does not pull the clock back.
                if (clock.Speed() > 0 ? landed > position : landed < position)
                    clock.Rebase(landed);
            }
        }
    }

    void Tick()
    {
        // Trays come first: a target picture found in them may release the clock, and the position
        // read below should already reflect that. Live pictures are also shown here, so they
        // appear even while the clock has no position.
        TakeTrays();
        for (auto& c : channels)
            if (c.source && c.channel->kind == Channel::Video)
                enginepreviews::SendAsks(*static_cast<cEngineVideoChannel*>(c.channel.get()), c.source->Engine());
        SeekNewSources();
        if (!clock.HasPosition())
            return;
        // Position and rate are read once and used for the whole tick, so that chains, pictures,
        // events and sound all work from the same moment even if the tick takes a while.
        const int64_t position = clock.Position();
        const double rate = clock.Rate();
        for (auto& source : sources)
            source->Engine().Follow(uint64_t(std::max<int64_t>(position, 0)), rate);
        // Pictures are presented before the information channels are, because PresentInfo reads
        // the time of the picture a video channel currently shows.
        for (auto& c : channels) {
            if (c.channel->kind == Channel::Video)
                static_cast<cEngineVideoChannel*>(c.channel.get())->Present(position, clock.Forward());
        }
        for (auto& c : channels)
            if (c.channel->kind == Channel::Information)
                PresentInfo(c);
        for (auto& c : channels)
            if (c.channel->kind == Channel::Event)
                if (const VRCEventList passed = c.onScreen.Passed(position); !passed.isEmpty())
                    emit c.channel->sigData(QVariant::fromValue(passed));
        for (auto& source : sources)
            PresentMedia(source.get(), position, rate);
    }

    // Sound, positions and patrol records the clock has reached, to the channels that play them.
    void PresentMedia(cControllerSource* source, int64_t position, double rate)
    {
        const auto isMedia = [](const TChannel& c) {
            const int kind = c.channel->kind;
            return kind == Channel::Audio || kind == Channel::GPS || kind == Channel::Patrol;
        };
        uint64_t start = 0, end = 0;
        // The end is set again on each tick once the range is known, so a range that changes
        // during play is taken up.
        if (source->Engine().Range(start, end))
            source->Media().SetEnd(int64_t(end));
        for (const auto& [archive, message] : source->Media().TakeMessages())
            for (auto& c : channels)
                if (c.source == source && c.archive == archive && isMedia(c))
                    emit c.channel->sigMessage(message);
        // Due gets the rate along with the position, as what is to be played depends on how the
        // clock is running and not just on where it stands.
        for (const cMediaFeeds::TOut& out : source->Media().Due(position, rate))
            for (auto& c : channels)
                if (c.source == source && c.archive == out.channel && isMedia(c))
                    emit c.channel->sigData(out.data);
    }

    void PresentInfo(TChannel& c)
    {
        uint64_t start = 0, end = 0;
        if (c.source && c.source->Engine().Range(start, end))
            c.info.SetRange(start, end);
        // The first video channel on the same source and archive channel supplies the picture's
        // time. The search ends there even if it has no picture yet, in which case the time set
        // earlier stays.
        for (auto& v : channels)
            if (v.source == c.source && v.archive == c.archive && v.channel->kind == Channel::Video) {
                auto* video = static_cast<cEngineVideoChannel*>(v.channel.get());
                if (video->HasPicture())
                    c.info.SetSourceTime(video->CurrentTime());
                break;
            }
        c.info.SetStatus(clock.Speed());
        ChannelInfo info;
        // Ticks come every 10 ms, so the record is sent only when TakeChanged reports something
        // new.
        if (c.info.TakeChanged(info))
            emit c.channel->sigData(QVariant::fromValue(info));
    }

    void DeleteChannel(std::vector<TChannel>::iterator it)
    {
        // Copied out because the erase below ends the entry. The order matters: archives are
        // released while the entry still lists them, then the channel is destroyed, and only then
        // may its source go.
        cControllerSource* source = it->source;
        if (source)
            for (uint32_t archive : it->acquired)
                source->Release(archive);
        channels.erase(it);
        DropSourceIfUnused(source);
    }
};

cV2Controller::cV2Controller(std::function<int64_t()> steady) : d(std::make_unique<TImpl>(std::move(steady)))
{
    registerIntakeMetaTypes();
    d->timer.setTimerType(Qt::PreciseTimer);
    d->timer.setInterval(kTickMs);
    // The timer is only set up here; createChannel starts it, and deleting the last channel stops
    // it.
    connect(&d->timer, &QTimer::timeout, this, [this] { d->Tick(); });
    // Folder lists are read in a thread of their own and answered from the engine thread.
    d->disks = std::make_unique<cDiskFolders>([this](const SourceFolderList& folders) {
        // The list is captured by value, since the caller's reference does not outlive the
        // callback. The queued call emits the signal in the controller's thread, and Qt discards
        // it if the controller is destroyed first.
        QMetaObject::invokeMethod(this, [this, folders] { emit foldersFound(folders); }, Qt::QueuedConnection);
    });
    d->save = std::make_unique<cVideoSave>(this, cVideoSave::TEvents{
        [this] { emit videoSaveStarted(); },
        [this](int percent) { emit videoSaveProgress(percent); },
        [this] { emit videoSaveFinished(); },
        [this](const QString& text) { saveFailed(text); },
    });
}

cV2Controller::~cV2Controller()
{
    // Covers an owner that did not call shutdown itself. After an earlier call the channel and
    // source lists are already empty.
    shutdown();
}

int cV2Controller::speed() const
{
    return d->clock.Speed();
}

QDateTime cV2Controller::timePosition() const
{
    // Until a source's range, a seek or live play has placed the clock, the result is an invalid
    // QDateTime, which callers must check for.
    if (!d->clock.HasPosition())
        return {};
    return QDateTime::fromMSecsSinceEpoch(d->clock.Position(), Qt::UTC);
}

void cV2Controller::setSpeed(int speed)
{
    auto& clock = d->clock;
    if (!cMasterClock::IsValidSpeed(speed)) {
        logLine(QStringLiteral("unknown speed code %1 ignored").arg(speed));
        return;
    }
    // Both are taken before SetSpeed overwrites them; the test at the end needs the old direction
    // and mode to see whether the chains must start over.
    const bool wasForward = clock.Forward();
    const bool wasLive = clock.Speed() == cMasterClock::kLive;
    clock.SetSpeed(speed);
    // Without a position there is nothing to seek to. The speed is kept by the clock, and its
    // direction is used when SeekNewSources starts the first source.
    if (!clock.HasPosition())
        return;
    if (speed == cMasterClock::kStep || speed == -cMasterClock::kStep) {
        // The clock does not move here. It follows in Deliver, when the picture the step led to
        // arrives.
        for (auto& source : d->sources)
            source->Engine().Step(speed > 0);
        return;
    }
    if (speed == cMasterClock::kLive) {
        // Recorded sources restart forward at the clock's live position. AwaitTargets is not
        // called, so the clock runs on instead of being held for their pictures.
        const int64_t now = clock.Position();
        for (auto& source : d->sources) {
            if (livecontrol::IsLive(source->Key()))
                continue;
            source->Media().Restart(now, true);
            source->Engine().Seek(uint64_t(std::max<int64_t>(now, 0)), true);
        }
        return;
    }
    // Playing the other way, or back from live, the chains start over from the position.
    if (speed != cMasterClock::kPause && (clock.Forward() != wasForward || wasLive))
        d->SeekAll(clock.Position());
}

void cV2Controller::setTimePosition(const QDateTime& position)
{
    if (!position.isValid())
        return;
    // Live play keeps following the wall clock; the speed is the bridge's to change.
    d->SeekAll(position.toMSecsSinceEpoch());
}

// Returns null, with a log line, on any refusal, and adds no channel then. The returned channel
// stays owned by the controller and is valid until deleteChannel or shutdown.
Channel* cV2Controller::createChannel(QDomElement element)
{
    const QString type = element.attribute(QStringLiteral("type"));
    const int kind = kindOfType(type);
    if (kind == Channel::Unknown) {
        logLine(QStringLiteral("no channel of type '%1'").arg(type));
        return nullptr;
    }
    TEngineSourceKey key;
    QString error;
    if (!TEngineSourceKey::FromElement(element, key, error)) {
        logLine(error);
        return nullptr;
    }
    TImpl::TChannel entry;
    entry.archive = archiveChannelOf(element);
    entry.subtitles = subtitlesOf(element);
    bool chained = kind == Channel::Video || kind == Channel::Event || kind == Channel::Information;
    // Sound, positions and patrol records come from an archive channel of their own; an audio
    // channel without a sound stream sends nothing.
    if (kind == Channel::Audio || kind == Channel::GPS || kind == Channel::Patrol)
        chained = cMediaFeeds::ArchiveChannelOf(kind, element, entry.archive);
    if (chained) {
        cControllerSource* source = d->FindSource(key);
        if (!source) {
            auto made = std::make_unique<cControllerSource>(key);
            made->Engine().SetAcceleration(d->acceleration);
            // The source joins the list only once it is open, so a failed one is destroyed on
            // return and cannot be found by a later channel with the same key.
            if (!made->Engine().Open(error)) {
                logLine(error);
                return nullptr;
            }
            source = made.get();
            d->sources.push_back(std::move(made));
        }
        if (!source->Acquire(entry.archive, error)) {
            logLine(error);
            // If the source was opened just for this channel, nobody uses it now and it is closed
            // again; one that serves other channels stays.
            d->DropSourceIfUnused(source);
            return nullptr;
        }
        entry.source = source;
        entry.acquired.push_back(entry.archive);
        // Live cameras start at the next tick; a clock nothing has placed yet follows the wall
        // clock from now on.
        if (livecontrol::IsLive(key) && !d->clock.HasPosition())
            d->clock.SetSpeed(cMasterClock::kLive);
        // Events come through the streams of the channels they belong to: the camera's own and
        // the text streams the element lists. One the recording lacks is only logged.
        if (kind == Channel::Event)
            for (uint32_t stream : entry.subtitles) {
                // Skips the channel's own archive and repeated streams. With videochannel 2 and
                // subtitles "2 5 5", only 2 and 5 are acquired, once each.
                if (std::find(entry.acquired.begin(), entry.acquired.end(), stream) != entry.acquired.end())
                    continue;
                if (source->Acquire(stream, error))
                    entry.acquired.push_back(stream);
                else
                    logLine(error);
            }
    }
    if (kind == Channel::Video) {
        auto video = std::make_unique<cEngineVideoChannel>(entry.archive);
        // Camera commands (the patrol painter's "PTZ") go to the camera through its stream. The
        // channel goes before its source, so the source outlives the handler.
        if (cControllerSource* source = entry.source)
            video->SetControlHandler([source, archive = entry.archive](const QVariant& command) {
                SPTZCommand ptz;
                if (livecontrol::PtzCommand(command, ptz))
                    source->Engine().Ptz(archive, ptz);
                else
                    logLine(QStringLiteral("camera command not understood: %1").arg(command.toStringList().join(QLatin1Char(' '))));
            });
        entry.channel = std::move(video);
    } else
        entry.channel = std::make_unique<Channel>(kind);
    // The entry moves, but the channel itself is on the heap, so the pointer returned below stays
    // good when the vector grows.
    d->channels.push_back(std::move(entry));
    d->timer.start();
    return d->channels.back().channel.get();
}

void cV2Controller::deleteChannel(Channel* channel)
{
    // The pointer is compared by address and not followed, so one already deleted or belonging
    // elsewhere is simply ignored.
    auto it = std::find_if(d->channels.begin(), d->channels.end(),
                           [channel](const TImpl::TChannel& c) { return c.channel.get() == channel; });
    if (it == d->channels.end())
        return;
    d->DeleteChannel(it);
    if (d->channels.empty())
        d->timer.stop();
}

int cV2Controller::sourceCount() const
{
    return int(d->sources.size());
}

QStringList cV2Controller::diskList() const
{
    return d->disks->Disks();
}

void cV2Controller::refreshFolderList(const QString& disk)
{
    d->disks->Refresh(disk);
}

void cV2Controller::slot_AccelerateMe(const QVariant& context)
{
    // Kept for sources opened later, which get it in createChannel before they open; those already
    // in the list are given it at once.
    d->acceleration = context;
    for (auto& source : d->sources)
        source->Engine().SetAcceleration(context);
}

void cV2Controller::shutdown()
{
    d->disks->Stop();
    // With the timer stopped, no tick can run while channels and sources are taken apart. Deleting
    // from the end moves no other entries, and each source goes with its last channel.
    d->timer.stop();
    while (!d->channels.empty())
        d->DeleteChannel(std::prev(d->channels.end()));
    // Sources still in the list at this point are reported to the save before they are destroyed,
    // as DropSourceIfUnused does for the others.
    for (const auto& source : d->sources)
        d->save->SourceGone(source.get());
    d->sources.clear();
}

void cV2Controller::saveVideo(const VideoSaving::Params& params)
{
    std::vector<cVideoSave::TKnownChannel> known;
    // The audience is rebuilt before Start, so a refusal reported while Start runs already finds
    // the right channels. Only channels this controller owns are put in it.
    d->saveAudience.clear();
    for (const auto& c : d->channels) {
        known.push_back({c.channel.get(), c.source, c.archive});
        if (params.channels.contains(c.channel.get()))
            d->saveAudience.push_back(c.channel.get());
    }
    d->save->Start(params, known);
}

void cV2Controller::cancelVideoSave()
{
    d->save->Cancel();
}

void cV2Controller::saveFailed(const QString& text)
{
    logLine(text);
    VRCMessage message;
    message.kind = 1;
    message.level = kSourceLevel;
    message.caption = QStringLiteral("Save fragment");
    message.details = text;
    // A save can fail long after it began, and channels may have been deleted meanwhile. Each
    // pointer is looked up among the present channels before it is used.
    for (Channel* channel : d->saveAudience)
        if (std::any_of(d->channels.begin(), d->channels.end(),
                        [channel](const TImpl::TChannel& c) { return c.channel.get() == channel; }))
            emit channel->sigMessage(message);
}

bool cV2Controller::onCtrl(const cMemBlock& block)
{
    // A source owned by the controller directly sends its requests for the user here.
    if (block.GetType() == mk::kModalUIRequest)
        if (const auto* request = payloadOf<TModalUIRequest>(block))
            runUIRequest(request->item);
    // Every block is answered with true, including kinds that are not handled here and requests
    // without a payload.
    return true;
}

#include "moc_v2controller.cpp"
