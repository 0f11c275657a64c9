#pragma once

#include "platform/intake/activitylist.h"

#include <QImage>
#include <QList>

#include <cstdint>
#include <deque>

class cMemBlock;
class cEngineSource;
class cEngineVideoChannel;

// The timeline's requests of a video channel for preview frames and activity, and their answers.
// They travel beside the play: the stream passes them to the reader, which answers with a preview
// chunk (coded previews, decoded beside the main pictures) and an activity histogram.
namespace enginepreviews {

// Cells of one histogram, at most: a request or an answer beyond it is cut to it.
inline constexpr int kMaxActivityCells = 65536;

struct TPreviewAsk
{
    uint64_t fromMs = 0;
    uint64_t toMs = 0;
};

struct TActivityAsk
{
    uint64_t fromMs = 0;
    uint64_t toMs = 0;
    int cells = 0;
};

// An activity answer ("Gist"): the range it covers and its cells, no more than the block holds.
struct TGist
{
    uint64_t fromMs = 0;
    uint64_t toMs = 0;
    QList<uchar> cells;
};

// One video channel's requests, coalesced: a storm of them from the timeline between two ticks of
// the clock leaves only the latest of each kind, which goes out at the next tick.
class cPendingAsks
{
public:
    // False, with nothing kept, for an unusable range or cell count.
    bool AskPreview(const ActivityList::Range& range);
    bool AskActivity(int cells, const ActivityList::Range& range);

    bool TakePreview(TPreviewAsk& ask);
    bool TakeActivity(TActivityAsk& ask);

    // The request an answer belongs to, which gives it its shape: the one sent for the range the
    // answer names (the readers name the range asked), else the one sent last. False when none
    // was sent.
    bool AnsweredBy(const TGist& gist, TActivityAsk& ask);

private:
    bool mHasPreview = false;
    TPreviewAsk mPreview;
    bool mHasActivity = false;
    TActivityAsk mActivity;
    // Requests sent and not yet answered, the latest last; a reader that never answers cannot
    // make them pile up.
    static constexpr size_t kSentLimit = 8;
    std::deque<TActivityAsk> mSent;
};

// The range as milliseconds since 1970 UTC, earlier end first; false when either end is invalid.
bool MsRange(const ActivityList::Range& range, uint64_t& fromMs, uint64_t& toMs);

bool GistOf(const cMemBlock& block, TGist& gist);

// The answer spread over the cells asked for: each cell the highest level of the answer's cells
// it overlaps (0 where the answer says nothing).
QList<uchar> Fit(const TGist& gist, const TActivityAsk& ask);

// Sends a video channel's waiting requests to its source's chain.
void SendAsks(cEngineVideoChannel& video, cEngineSource& source);
// The answers on the channel's signals: a preview frame, and the histogram shaped as the last
// activity request asked (an answer with no request out is dropped).
void ShowPreview(cEngineVideoChannel& video, uint64_t timeMs, const QImage& image);
void ShowActivity(cEngineVideoChannel& video, const TGist& gist);

} // namespace enginepreviews
