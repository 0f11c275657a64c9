#include "viewer/engine/channelnotes.h"

#include "bricks/messages/catalogue/blocks.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace channelnotes {

namespace {

// The last millisecond of the year 9999: later times come only from damaged records.
constexpr uint64_t kMaxTimeMs = 253402300799999ULL;
// Recorder event channels are one byte wide.
constexpr uint32_t kMaxEventChannel = 255;
constexpr size_t kMaxEventTableEntries = kMaxEventChannel + 1;
constexpr size_t kEventTableEntryBytes = 8; // u32 channel, u32 offset
// Frames per millisecond; a recorder makes far fewer.
constexpr double kMaxFrameRate = 1.0;
// A motion mask is a grid of a few dozen cells a side.
constexpr uint32_t kMaxMaskCells = 1024;
// The decoder's pixel aspect for "given by numerator and denominator".
constexpr uint32_t kAspectGiven = 15;
constexpr double kMaxPixelAspect = 8.0;

// Archive texts are UTF-8 up to their first NUL.
QString textOf(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

// Passed as it stands: the painter refuses a mask that is not hexadecimal of the right length.
QString hexOf(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

template <class T> void assign(T& field, const T& value, bool& changed)
{
    if (field == value)
        return;
    field = value;
    changed = true;
}

int kindOf(uint32_t msgClass)
{
    switch (msgClass) {
    case mk::kMsgError:
        return 1; // red
    case mk::kMsgWarning:
        return 2; // blue-grey
    case mk::kMsgGeneral:
        return 3; // green-grey
    case mk::kMsgClear:
        return VRCMessage::Withdraw;
    default:
        return VRCMessage::None;
    }
}

// The leading whole number of a text such as "37%"; -1 without one.
int leadingPercent(const QString& text)
{
    qsizetype digits = 0;
    while (digits < text.size() && digits < 3 && text.at(digits) >= u'0' && text.at(digits) <= u'9')
        ++digits;
    return digits == 0 ? -1 : std::min(text.left(digits).toInt(), 100);
}

bool readEventList2(const QByteArray& bytes, QList<TEventItem>& items)
{
    if (bytes.size() > kMaxEventBytes)
        return false;
    const std::vector<TEvent2Entry> table = eventList2Table(bytes);
    // The table must end with its zero entry inside the array.
    if (table.empty() || table.size() > kMaxEventTableEntries ||
        kEventTableEntryBytes * (table.size() + 1) > size_t(bytes.size()))
        return false;
    for (const TEvent2Entry& entry : table)
        if (!eventList2ReadRun(bytes, entry, size_t(kMaxEvents - items.size()), items))
            return false;
    return true;
}

bool foldTimeRange(const cMemBlock& block, ChannelInfo& info)
{
    const auto* range = payloadOf<TSrcTimeRange>(block);
    // A range built without a source (0, 0) says nothing yet.
    if (!range || range->end < range->start || range->end == 0 || range->end > kMaxTimeMs)
        return false;
    bool changed = false;
    assign(info.timeRange, qMakePair(TimeOf(range->start), TimeOf(range->end)), changed);
    return changed;
}

bool foldVideoConfig(const TVideoStreamCfg& cfg, ChannelInfo& info)
{
    bool changed = false;
    const double rate = double(cfg.frameRate);
    assign(info.frameRate, std::isfinite(rate) && rate > 0.0 && rate <= kMaxFrameRate ? rate : -1.0, changed);
    if (const QString name = textOf(cfg.archiveName); !name.isEmpty())
        assign(info.caption1, name, changed);
    if (const QString name = textOf(cfg.channelName); !name.isEmpty())
        assign(info.caption2, name, changed);
    // A camera switched off by set-up sends no zone rule; the source's rule stays.
    if (const QString zone = textOf(cfg.timeZone); !zone.isEmpty())
        assign(info.timeZone, zone, changed);
    const bool mask = cfg.maskColumns > 0 && cfg.maskRows > 0 && cfg.maskColumns <= kMaxMaskCells &&
                      cfg.maskRows <= kMaxMaskCells;
    assign(info.maskWidth, mask ? int(cfg.maskColumns) : -1, changed);
    assign(info.maskHeight, mask ? int(cfg.maskRows) : -1, changed);
    assign(info.mask, mask ? hexOf(cfg.motionMask) : QString(), changed);
    return changed;
}

bool foldStreamConfig(const cMemBlock& block, ChannelInfo& info)
{
    // Sound, text and binary streams send the same sub-kind with a record of their own.
    const auto* head = payloadOf<TStreamCfgHead>(block);
    if (!head || head->cfgClass != mk::kVideoCfg)
        return false;
    const auto* cfg = payloadOf<TVideoStreamCfg>(block);
    return cfg && foldVideoConfig(*cfg, info);
}

bool foldSourceConfig(const cMemBlock& block, ChannelInfo& info)
{
    // The recorder's address names the source until an archive header gives its name.
    const auto* cfg = payloadOf<TSourceCfg>(block);
    if (!cfg || cfg->address.isEmpty() || !info.caption1.isEmpty())
        return false;
    info.caption1 = cfg->address;
    return true;
}

bool foldMessage(const cMemBlock& block, ChannelInfo& info)
{
    const auto* m = payloadOf<TNotifyMessage>(block);
    if (!m)
        return false;
    bool changed = false;
    if (m->code == mk::kMsgIndexing) {
        if (const int percent = leadingPercent(m->title); percent >= 0)
            assign(info.progress, percent, changed);
    } else if (m->msgClass == mk::kMsgClear && m->level == kReaderLevel) {
        assign(info.progress, 0, changed); // the reader's indexing is over
    }
    return changed;
}

bool foldFinishTag(const cMemBlock& block, ChannelInfo& info)
{
    const auto* tag = payloadOf<TStreamTag>(block);
    if (!tag || tag->subKind != mk::kTagFinish || tag->streamKind != kStreamKindVideo)
        return false;
    bool changed = false;
    assign(info.bitRate, int(std::min<uint32_t>(tag->rate, INT_MAX)), changed);
    return changed;
}

bool foldPicture(const cMemBlock& block, ChannelInfo& info)
{
    const auto* picture = payloadOf<TVideoData>(block);
    if (!picture)
        return false;
    double aspect = 1.0;
    if (picture->aspectMode == kAspectGiven && picture->aspectNum > 0 && picture->aspectDen > 0) {
        aspect = double(picture->aspectNum) / double(picture->aspectDen);
        if (aspect > kMaxPixelAspect || aspect < 1.0 / kMaxPixelAspect)
            aspect = 1.0;
    }
    bool changed = false;
    assign(info.horizontalScale, aspect, changed);
    assign(info.verticalScale, 1.0, changed);
    return changed;
}

} // namespace

QDateTime TimeOf(uint64_t ms)
{
    if (ms > kMaxTimeMs)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

bool Message(const cMemBlock& block, VRCMessage& message)
{
    if (notifySubKind(block) != mk::kNotifyMessage)
        return false;
    const auto* m = payloadOf<TNotifyMessage>(block);
    if (!m)
        return false;
    const int kind = kindOf(m->msgClass);
    if (kind == VRCMessage::None)
        return false;
    VRCMessage out;
    out.kind = kind;
    // A sender without a level (-1) still gets a slot; none outside the channel's seven.
    out.level = std::clamp<int>(m->level, 0, VRCMessage::kLevels - 1);
    if (kind != VRCMessage::Withdraw) {
        out.caption = m->title;
        out.details = m->text;
    }
    message = out;
    return true;
}

bool Events(const cMemBlock& block, VRCEventList& events)
{
    QList<TEventItem> items;
    switch (notifySubKind(block)) {
    case mk::kEventList: {
        const auto* list = payloadOf<TEventList>(block);
        if (!list || list->items.size() > kMaxEvents)
            return false;
        items = list->items;
        break;
    }
    case mk::kEventList2: {
        const auto* list = payloadOf<TEventList2>(block);
        if (!list || !readEventList2(list->bytes, items))
            return false;
        break;
    }
    default:
        return false;
    }
    VRCEventList out;
    out.reserve(items.size());
    for (const TEventItem& item : items) {
        const QDateTime time = TimeOf(item.time);
        if (!time.isValid() || item.channel > kMaxEventChannel)
            continue; // a damaged record, not an event
        VRCEvent event;
        event.channel = int(item.channel);
        event.text = textOf(item.text);
        event.time = time;
        out.append(qMakePair(kEventListed, event));
    }
    if (out.isEmpty())
        return false;
    events = out;
    return true;
}

bool UpdateInfo(const cMemBlock& block, ChannelInfo& info)
{
    switch (block.GetType()) {
    case mk::kStreamTag:
    case mk::kDecoderTag:
        return foldFinishTag(block, info);
    case mk::kRawVideo:
        return foldPicture(block, info);
    case mk::kNotify:
        break;
    default:
        return false;
    }
    switch (notifySubKind(block)) {
    case mk::kTimeRange:
        return foldTimeRange(block, info);
    case mk::kStreamConfig:
        return foldStreamConfig(block, info);
    case mk::kSourceConfig:
        return foldSourceConfig(block, info);
    case mk::kNotifyMessage:
        return foldMessage(block, info);
    default:
        return false;
    }
}

VRCEventList EventsPassed(const VRCEventList& listed, const QDateTime& from, const QDateTime& to)
{
    VRCEventList passed;
    if (!from.isValid() || !to.isValid() || from == to)
        return passed;
    const bool forward = from < to;
    for (const auto& pair : listed) {
        const QDateTime& t = pair.second.time;
        const bool inside = forward ? (from < t && t <= to) : (to <= t && t < from);
        if (inside)
            passed.append(qMakePair(kEventOnScreen, pair.second));
    }
    return passed;
}

} // namespace channelnotes
