/*
 * Carries the timeline's requests from a video channel to its source and brings the answers back
 * as signals. cPendingAsks holds the newest request of each kind until SendAsks takes it, and
 * remembers sent activity requests so that ShowActivity can pair an answer with one and have Fit
 * reshape it. Previews are emitted without such pairing. Nothing here locks, so calls on one
 * channel must not overlap.
 */
#include "viewer/engine/enginepreviews.h"

#include "viewer/engine/channelnotes.h"
#include "viewer/engine/enginesource.h"
#include "viewer/engine/enginevideochannel.h"

#include "bricks/messages/catalogue/blocks.h"

#include <algorithm>
#include <cstring>

namespace enginepreviews {

bool MsRange(const ActivityList::Range& range, uint64_t& fromMs, uint64_t& toMs)
{
    if (!range.first.isValid() || !range.second.isValid())
        return false;
    // Times before 1970 become 0; cast to unsigned as they are, they would turn into huge values.
    const int64_t a = std::max<int64_t>(0, range.first.toMSecsSinceEpoch());
    const int64_t b = std::max<int64_t>(0, range.second.toMSecsSinceEpoch());
    fromMs = uint64_t(std::min(a, b));
    toMs = uint64_t(std::max(a, b));
    return true;
}

bool cPendingAsks::AskPreview(const ActivityList::Range& range)
{
    TPreviewAsk ask;
    // Filled in a local first, so a refused range leaves an earlier waiting request as it was.
    if (!MsRange(range, ask.fromMs, ask.toMs))
        return false;
    mPreview = ask;
    mHasPreview = true;
    return true;
}

bool cPendingAsks::AskActivity(int cells, const ActivityList::Range& range)
{
    TActivityAsk ask;
    if (cells <= 0 || !MsRange(range, ask.fromMs, ask.toMs))
        return false;
    ask.cells = std::min(cells, kMaxActivityCells);
    mActivity = ask;
    mHasActivity = true;
    return true;
}

bool cPendingAsks::TakePreview(TPreviewAsk& ask)
{
    if (!mHasPreview)
        return false;
    mHasPreview = false;
    ask = mPreview;
    return true;
}

bool cPendingAsks::TakeActivity(TActivityAsk& ask)
{
    if (!mHasActivity)
        return false;
    mHasActivity = false;
    ask = mActivity;
    mSent.push_back(ask);
    // The ninth unanswered request pushes out the oldest.
    if (mSent.size() > kSentLimit)
        mSent.pop_front();
    return true;
}

bool cPendingAsks::AnsweredBy(const TGist& gist, TActivityAsk& ask)
{
    if (mSent.empty())
        return false;
    // The search runs from the oldest, so two requests for the same range with different cell
    // counts are paired with their answers in the order sent.
    auto it = std::find_if(mSent.begin(), mSent.end(), [&](const TActivityAsk& a) {
        return a.fromMs == gist.fromMs && a.toMs == gist.toMs;
    });
    // No request is removed on this path, so each can still be matched by its own answer.
    if (it == mSent.end()) {
        ask = mSent.back();
        return true;
    }
    ask = *it;
    // Answers come in the order asked: those before it will not come any more.
    mSent.erase(mSent.begin(), it + 1);
    return true;
}

bool GistOf(const cMemBlock& block, TGist& gist)
{
    if (notifySubKind(block) != mk::kActivityGist)
        return false;
    const auto* head = payloadOf<TActivityGist>(block);
    if (!head)
        return false;
    // The count is the reader's word; the cells are what the block really holds.
    const size_t size = block.GetSize();
    // One byte is one cell: a head that claims 100 cells in a block holding 40 gives 40.
    const size_t held = size > sizeof(TActivityGist) ? size - sizeof(TActivityGist) : 0;
    const size_t n = std::min<size_t>({head->count, held, size_t(kMaxActivityCells)});
    gist.fromMs = head->from;
    gist.toMs = head->to;
    gist.cells.resize(qsizetype(n));
    if (n > 0)
        std::memcpy(gist.cells.data(), static_cast<const uint8_t*>(block.GetData()) + sizeof(TActivityGist),
                    n);
    return true;
}

QList<uchar> Fit(const TGist& gist, const TActivityAsk& ask)
{
    const int cells = std::clamp(ask.cells, 0, kMaxActivityCells);
    QList<uchar> out(cells, 0);
    const qsizetype n = gist.cells.size();
    if (cells == 0 || n == 0 || gist.toMs <= gist.fromMs)
        return out;
    if (n == cells && gist.fromMs == ask.fromMs && gist.toMs == ask.toMs)
        return gist.cells;
    const double span = double(gist.toMs - gist.fromMs) / double(n);
    // An empty asked range gives 0 here, which makes the loop skip every cell and return zeros
    // instead of dividing by zero.
    const double askSpan = ask.toMs > ask.fromMs ? double(ask.toMs - ask.fromMs) / double(cells) : 0;
    // Example: levels 1, 5, 2, 3 over 0 to 100 ms, asked as 2 cells over the same range. The spans
    // are 25 and 50 ms. The cell from 25 to 50 gives lo 0.5 and hi 1, so last steps back from 1 to
    // 0 and the 5 stays out of the second cell. The result is 5, 3.
    for (qsizetype j = 0; j < n; ++j) {
        const double a = double(gist.fromMs) + span * double(j);
        const double b = a + span;
        if (b <= double(ask.fromMs) || a >= double(ask.toMs) || askSpan <= 0)
            continue;
        // The asked cells [first, last] this cell overlaps.
        const double lo = (a - double(ask.fromMs)) / askSpan;
        const double hi = (b - double(ask.fromMs)) / askSpan;
        // The clamps cut off the parts of an answer cell that stick out of the asked range.
        const int first = std::clamp(int(lo), 0, cells - 1);
        int last = std::clamp(int(hi), 0, cells - 1);
        if (last > first && double(last) == hi)
            --last; // touching the next cell's start is no overlap
        for (int i = first; i <= last; ++i)
            out[i] = std::max(out[i], gist.cells[j]);
    }
    return out;
}

void SendAsks(cEngineVideoChannel& video, cEngineSource& source)
{
    // A reader busy indexing or without its range ignores the requests: they wait until it knows it.
    uint64_t start = 0, end = 0;
    // Checked before anything is taken, because taking a request clears it and it would be lost.
    if (!source.Range(start, end))
        return;
    TPreviewAsk preview;
    if (video.Asks().TakePreview(preview))
        source.AskPreview(video.ArchiveChannel(), preview.fromMs, preview.toMs);
    TActivityAsk activity;
    if (video.Asks().TakeActivity(activity))
        source.AskActivity(video.ArchiveChannel(), activity.fromMs, activity.toMs, activity.cells);
}

void ShowPreview(cEngineVideoChannel& video, uint64_t timeMs, const QImage& image)
{
    emit video.sigPreview(VideoFrame(channelnotes::TimeOf(timeMs), image));
}

void ShowActivity(cEngineVideoChannel& video, const TGist& gist)
{
    TActivityAsk ask;
    if (!video.Asks().AnsweredBy(gist, ask))
        return;
    // The range sent on is the request's, not the answer's, since Fit lays its cells over the
    // request.
    const ActivityList::Range range(channelnotes::TimeOf(ask.fromMs), channelnotes::TimeOf(ask.toMs));
    emit video.sigActivity(ActivityList(Fit(gist, ask), range));
}

} // namespace enginepreviews
