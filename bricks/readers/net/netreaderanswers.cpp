// The network reader's requests and the answers to them.
#include "bricks/readers/net/netreader.h"

#include "bricks/readers/net/answerdecode.h"
#include "bricks/readers/net/commandtext.h"
#include "bricks/readers/net/nettimings.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/format.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

using namespace netmsg;
using namespace netproto;

namespace {

int64_t nowMs()
{
    // The count starts at the first call and does not follow the time of day, so only the
    // difference between two values has a meaning.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

TNetRequest request(eRequest kind, uint64_t first = 0, uint64_t second = 0)
{
    TNetRequest r;
    r.kind = kind;
    r.timeoutMs = kAnswerMs;
    r.first = first;
    r.second = second;
    return r;
}

} // namespace

void CVRC3NetReader::addRequest(cNetConnection& c, const TNetRequest& r)
{
    // The request is queued even when it cannot be written yet. On an idle link sendRequests
    // starts the connection and leaves the request unsent for a later call.
    c.mRequests.push_back(r);
    sendRequests(c);
}

// An archive answer starts arriving for the first request: unless it takes up a cut-off answer,
// the parser's reports and the block walk start afresh.
static void beginArchiveAnswer(cNetConnection& c)
{
    // Both counts restart even when a cut answer is taken up, since the new answer arrives from
    // its first byte again.
    c.mAnswerBytes = 0;
    c.mResumeMatched = 0;
    if (c.mResume)
        return;
    c.mPhase = 0;
    c.mArchiveFramer.reset();
    c.mDelivered.clear();
    c.mDeliveredBytes = 0;
}

void CVRC3NetReader::sendRequests(cNetConnection& c)
{
    if (c.mLink.state() == cRecorderLink::Idle) {
        startConnection(c);
        return;
    }
    if (c.mLink.state() != cRecorderLink::LoggedIn)
        return;
    // A request already waiting keeps its watchdog running.
    if (c.mRequests.empty() || !c.mRequests.front().sent)
        c.mLink.watchdog(0);
    // All unsent requests are written at once, without waiting for earlier answers. Answers are
    // matched to requests by order alone, so the queue must keep the order of writing. Only the
    // first request gets its framing and watchdog here; for those behind it completeRequest does
    // that when their turn comes.
    for (size_t i = 0; i < c.mRequests.size(); ++i) {
        TNetRequest& r = c.mRequests[i];
        if (r.sent)
            continue;
        QString logLine;
        const QByteArray text = requestText(r, &logLine);
        if (!logLine.isEmpty())
            log(logLine);
        r.sent = true;
        r.sentAtMs = nowMs();
        c.mLink.write(text);
        if (i == 0) {
            c.mFramer.reset();
            if (carriesArchiveBytes(r.kind))
                beginArchiveAnswer(c);
            c.mLink.watchdog(r.timeoutMs);
        }
    }
}

void CVRC3NetReader::onAnswerBytes(cNetConnection& c, std::span<const uint8_t> bytes)
{
    // Each arrival starts the wait anew, so this limits the silence between pieces and not the
    // length of the whole answer.
    c.mLink.watchdog(kAnswerMs);
    if (c.mRequests.empty()) {
        // Nothing was asked for (after "not ready", say): the bytes are dropped with the connection.
        c.mAnswerBuffer.clear();
        protocolFailure(c, QStringLiteral("%1 bytes that nothing asked for").arg(bytes.size()));
        return;
    }
    if (carriesArchiveBytes(c.mRequests.front().kind)) {
        onArchiveBytes(c, bytes);
        return;
    }
    c.mAnswerBuffer.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // One read can hold the end of one answer and the start of the next, so the loop goes on until
    // the buffer is empty or the front answer is incomplete.
    while (!c.mAnswerBuffer.isEmpty()) {
        if (c.mRequests.empty()) {
            // Bytes beyond every answer asked for.
            const qsizetype extra = c.mAnswerBuffer.size();
            c.mAnswerBuffer.clear();
            protocolFailure(c, QStringLiteral("%1 bytes that nothing asked for").arg(extra));
            return;
        }
        // This is a copy because the queue changes while the answer is handled: onIndexState may
        // add a request, and completeRequest removes this one.
        const TNetRequest front = c.mRequests.front();
        if (carriesArchiveBytes(front.kind)) {
            // An archive answer can follow directly in the same read. Its bytes leave the buffer,
            // which must be empty before later archive pieces bypass it, and rest keeps them alive
            // during the call.
            const QByteArray rest = std::exchange(c.mAnswerBuffer, QByteArray());
            onArchiveBytes(c, byteView(rest));
            return;
        }
        const TFrame f = c.mFramer.frame(front.kind, byteView(c.mAnswerBuffer));
        if (f.unframeable()) {
            protocolFailure(
                c, QStringLiteral("a malformed answer to %1: %2")
                       .arg(QString::fromLatin1(requestText(front).trimmed()), QLatin1String(f.error)));
            return;
        }
        if (!f.complete())
            return;
        // The answer is copied out before the buffer is shortened, as a view into the buffer would
        // not survive remove.
        const QByteArray answer = c.mAnswerBuffer.left(qsizetype(f.size));
        c.mAnswerBuffer.remove(0, qsizetype(f.size));
        // The answer is used while its request is still first. A file list request added by
        // onIndexState is then written in second place, and completeRequest moves it up and arms
        // its watchdog.
        finishAnswer(c, front, byteView(answer));
        completeRequest(c);
        handOn(c);
    }
}

void CVRC3NetReader::onArchiveBytes(cNetConnection& c, std::span<const uint8_t> bytes)
{
    c.mAnswerBytes += bytes.size();
    // The count includes bytes that resumeAnswer skips, so it measures the answer as received, not
    // as handed on.
    if (c.mAnswerBytes > kMaxArchiveAnswerBytes) {
        // The request is not sent again: the same recorder would answer it the same way.
        const QString what = c.mRequests.empty()
                                 ? QStringLiteral("a request")
                                 : QString::fromLatin1(requestText(c.mRequests.front()).trimmed());
        completeRequest(c);
        protocolFailure(c, QStringLiteral("the answer to %1 is too long: over %2 MiB")
                               .arg(what)
                               .arg(kMaxArchiveAnswerBytes >> 20));
        return;
    }
    if (c.mResume && !resumeAnswer(c, bytes))
        return;
    releaseArchiveBytes(c, bytes);
}

// Skips the bytes of a sent-again answer that were handed on before it was cut off. False while
// every byte of the piece was such a byte. When the new answer differs, it is handed on whole
// from its start, as a fresh answer.
bool CVRC3NetReader::resumeAnswer(cNetConnection& c, std::span<const uint8_t>& bytes)
{
    // Suppose blocks of 100 and 50 bytes were handed on, 120 bytes have matched and a piece of 60
    // arrives. The first block is passed over, comparison starts at byte 20 of the second, and 30
    // bytes match. That makes 150, all that was delivered, so the last 30 bytes of the piece are
    // new and are left in bytes.
    uint64_t skipped = 0; // bytes of the cut answer passed over so far
    size_t at = 0;        // in bytes
    for (const cMemBlock& b : c.mDelivered) {
        const uint64_t size = b.GetSize();
        if (skipped + size <= c.mResumeMatched) {
            skipped += size;
            continue;
        }
        const auto* old = static_cast<const uint8_t*>(b.GetData());
        size_t from = size_t(c.mResumeMatched - skipped);
        while (from < size && at < bytes.size()) {
            // Earlier pieces of the new answer were not kept, but they equalled the old bytes, so
            // the matched start can be rebuilt from mDelivered. The part of this piece before at
            // is counted in mResumeMatched and therefore comes from the replay too.
            if (old[from] != bytes[at]) {
                // A different answer: what matched so far is its own start.
                QByteArray replay;
                uint64_t left = c.mResumeMatched;
                for (const cMemBlock& d : c.mDelivered) {
                    const uint64_t n = std::min<uint64_t>(left, d.GetSize());
                    replay.append(static_cast<const char*>(d.GetData()), qsizetype(n));
                    left -= n;
                    if (left == 0)
                        break;
                }
                log(QStringLiteral("the answer sent again differs after %1 bytes; taken as a new answer")
                        .arg(c.mResumeMatched));
                // mResume must be cleared first, or beginArchiveAnswer would return before it
                // resets the framer. That call also empties mDelivered, so the replay has to be
                // copied before it.
                c.mResume = false;
                beginArchiveAnswer(c);
                releaseArchiveBytes(c, byteView(replay));
                bytes = bytes.subspan(at);
                return true;
            }
            ++from;
            ++at;
            ++c.mResumeMatched;
        }
        if (at == bytes.size())
            break;
        skipped += size;
    }
    if (c.mResumeMatched < c.mDeliveredBytes)
        return false;
    // Everything delivered has been matched. If the piece ended exactly there, the result is still
    // false, but the next piece goes straight to the framer.
    c.mResume = false;
    bytes = bytes.subspan(at);
    return !bytes.empty();
}

void CVRC3NetReader::releaseArchiveBytes(cNetConnection& c, std::span<const uint8_t> bytes)
{
    const size_t n = c.mArchiveFramer.walk(bytes);
    if (n == 0) {
        // The framer is given the piece even when no whole block can leave yet.
        c.mArchiveFramer.release(bytes, 0, nullptr);
        return;
    }
    cRawDataBlock block(nullptr, int(n));
    c.mArchiveFramer.release(bytes, n, block.GetWritableExtra());
    // The block goes into both lists: mAnswers for sending, and mDelivered for comparison should
    // the connection be cut. mDeliveredBytes must stay the sum of the block sizes, because
    // resumeAnswer uses it to tell when it has caught up.
    c.mAnswers.push_back(block);
    c.mDelivered.push_back(block);
    c.mDeliveredBytes += n;
    // The block brings its own pass, so sending it does not depend on a data request from the
    // parser.
    c.mPass += 1;
    handOn(c);
}

void CVRC3NetReader::completeRequest(cNetConnection& c)
{
    if (c.mRequests.empty())
        return;
    const TNetRequest front = c.mRequests.front();
    const int64_t took = std::clamp<int64_t>(nowMs() - front.sentAtMs, 0, 10'000'000);
    // mAverage is the average times 256, and each answer moves it by a 256th of the difference.
    // From 256000, which stands for 1000 ms, an answer of 1000 ms leaves it unchanged and one of
    // 3000 ms gives 258000. The time runs from writing, so it includes any wait behind earlier
    // requests.
    c.mAverage = int32_t(took + c.mAverage - c.mAverage / 256);
    if (isChunkFetch(front.kind))
        c.mChunkClock.restart();
    c.mRequests.pop_front();
    c.mFramer.reset();
    if (carriesArchiveBytes(front.kind)) {
        c.mResume = false;
        c.mDelivered.clear();
        c.mDeliveredBytes = 0;
    }
    if (c.mRequests.empty()) {
        c.mLink.watchdog(0);
        return;
    }
    // The next request may have been written long ago, behind this one. Its answer starts only
    // now, so its archive state is reset here and its timeout is counted from this moment.
    if (c.mRequests.front().sent && carriesArchiveBytes(c.mRequests.front().kind))
        beginArchiveAnswer(c);
    c.mLink.watchdog(c.mRequests.front().timeoutMs);
}

void CVRC3NetReader::finishAnswer(cNetConnection& c, const TNetRequest& r, std::span<const uint8_t> answer)
{
    switch (r.kind) {
    case eRequest::IndexState:
        onIndexState(c, answer);
        break;
    case eRequest::FileList:
        onFileList(answer);
        break;
    case eRequest::Activity:
        onActivity(r, answer);
        break;
    case eRequest::Events:
        onEvents(answer);
        break;
    default:
        break; // the other answers carry nothing the reader uses
    }
}

void CVRC3NetReader::handOn(cNetConnection& c)
{
    while (c.mPass > 0 && !c.mAnswers.empty()) {
        c.mPass -= 1;
        SendData(c.mAnswers.front());
        c.mAnswers.pop_front();
    }
}

void CVRC3NetReader::onArchiveList()
{
    mData.mNotReady = false;
    // A recorder that never answers the indexing state is taken as ready after a short wait.
    TNetRequest state = request(eRequest::IndexState);
    state.timeoutMs = kIndexStateMs;
    state.finishOnTimeout = true;
    addRequest(mData, state);
}

void CVRC3NetReader::onIndexState(cNetConnection& c, std::span<const uint8_t> answer)
{
    // An empty answer counts as ready. Any percentage below 100 sets mNotReady, and no file list
    // is asked for while that stands; onArchiveList clears it.
    if (!answer.empty()) {
        const int percent = indexingPercent(answer);
        if (percent < 100) {
            c.mLink.say(mk::kMsgGeneral, mk::kMsgConnecting, QStringLiteral("Device not ready"),
                QStringLiteral("%1% archive indexed").arg(percent));
            c.mNotReady = true;
        }
    }
    if (!c.mNotReady)
        addRequest(c, request(eRequest::FileList));
}

void CVRC3NetReader::onFileList(std::span<const uint8_t> answer)
{
    const TArchiveList list = archiveList(decodeFileList(answer));
    // The list holds seconds and requests take milliseconds, so a start of 1200 is sent as
    // 1200000. An empty or reversed range asks for no events.
    if (mEventsWanted && list.haveRange && list.largestEnd > list.smallestStart)
        addRequest(mEvents, request(eRequest::Events, list.smallestStart * 1000, list.largestEnd * 1000));
    if (mData.mNotReady)
        return;
    // The block is sized for the fixed record and the entries together, because the entries follow
    // directly after the record.
    cArchivesInfoCmd block(nullptr, uint32_t(sizeof(TArchivesInfo) + size_t(list.entries.size())));
    TArchivesInfo* info = block.GetWritableRecord();
    info->count = list.count;
    if (!list.entries.isEmpty())
        std::memcpy(reinterpret_cast<char*>(info) + sizeof(TArchivesInfo), list.entries.constData(),
                    size_t(list.entries.size()));
    SendCmd(block);
}

void CVRC3NetReader::onActivity(const TNetRequest& r, std::span<const uint8_t> answer)
{
    const TActivityCells cells = decodeActivity(answer);
    if (!cells.ok)
        return;
    TActivityGist gist;
    gist.from = r.first;
    gist.to = r.second;
    gist.channel = uint32_t(r.channel);
    // The count is the number of cells in the answer, which need not be the number asked for. A
    // receiver needs it to know how many bytes follow the record.
    gist.count = uint32_t(cells.cells.size());
    cNotifyBlock<TActivityGist> block(nullptr, uint32_t(sizeof gist + cells.cells.size()));
    auto* out = reinterpret_cast<uint8_t*>(block.GetWritableRecord());
    std::memcpy(out, &gist, sizeof gist);
    if (!cells.cells.empty())
        std::memcpy(out + sizeof gist, cells.cells.data(), cells.cells.size());
    SendData(block);
}

void CVRC3NetReader::onEvents(std::span<const uint8_t> answer)
{
    TEventList2 list;
    list.bytes = eventsToEventList2(answer, mEnabled);
    if (!list.bytes.isEmpty())
        SendData(cNotifyBlock<TEventList2>(&list));
}

void CVRC3NetReader::onParserChunkRequest(const cMemBlock& block)
{
    const auto* info = payloadOf<TVRC3ChunkInfo>(block);
    if (!info)
        return;
    // A preview is always fetched by time, whatever the position. Other chunks go by time only
    // when no position is known; otherwise the play direction chooses between the chunk at the
    // index and the one before it.
    if (info->preview)
        addRequest(mData, request(eRequest::PreviewAtTime, info->time));
    else if (info->position == kNoChunk)
        addRequest(mData, request(eRequest::ChunkAtTime, info->time));
    else if (mPlay.direction == kPlayForward)
        addRequest(mData, request(eRequest::ChunkByIndex, info->position));
    else
        addRequest(mData, request(eRequest::ChunkBeforeIndex, info->position));
}

void CVRC3NetReader::onChunkRequest(const cMemBlock& block)
{
    const auto* r = payloadOf<TCmdRequestChunk>(block);
    if (!r)
        return;
    if (r->mode == TCmdRequestChunk::kContaining) {
        // A time below kChunkMs gets no offer, as the subtraction would fall below zero. The
        // result is cut to a whole second: a difference of 12345 becomes 12000.
        if (r->time >= vrc3::kChunkMs)
            offer(kNoChunk, (r->time - vrc3::kChunkMs) / 1000 * 1000, false);
        return;
    }
    uint64_t position = kNoChunk;
    // The search runs from the newest entry, so if a chunk time was recorded twice the latest
    // position counts. For a position of 500, forward play offers 501, which suits a fetch by
    // index, and the other direction offers 500, which suits a fetch of the chunk before it. An
    // unknown time keeps kNoChunk.
    for (auto it = mChunkPositions.rbegin(); it != mChunkPositions.rend(); ++it)
        if (it->first == r->time) {
            position = it->second + (mPlay.direction == kPlayForward ? 1 : 0);
            break;
        }
    offer(position, r->time, false);
}

void CVRC3NetReader::onPreview(const cMemBlock& block)
{
    const auto* p = payloadOf<TCmdGetPreview>(block);
    if (!p)
        return;
    // The limit means an average below 1000 ms. The starting value of 256000 just misses it, and a
    // first answer of 999 ms brings it to 255999.
    const bool quick = mData.mAverage <= 255999;
    bool send = false;
    bool decided = false;
    // If anything other than a preview is queued, a preview is offered only when answers are
    // quick, so that it does not hold up slow chunk fetches. With only previews or nothing queued,
    // a long enough pause since the last chunk also allows it.
    for (const TNetRequest& r : mData.mRequests)
        if (r.kind != eRequest::PreviewAtTime) {
            send = quick;
            decided = true;
            break;
        }
    if (!decided)
        send = quick || mData.mChunkClock.elapsed() > netMs(kPreviewClockMs);
    if (send)
        offer(kNoChunk, p->from, true);
}

void CVRC3NetReader::offer(uint64_t position, uint64_t time, bool preview)
{
    TVRC3ChunkRequestNotify n;
    n.info.position = position;
    n.info.time = time;
    n.info.preview = preview ? 1 : 0;
    n.info.last = 0;
    SendData(cNotifyBlock<TVRC3ChunkRequestNotify>(&n));
}

void CVRC3NetReader::onAnswerEnd(const cMemBlock& block)
{
    // mPhase follows the parser's reports through one answer: a header gives 1, the first archive
    // header 2, an index 3, the second archive header 4 and another index 5, which completes the
    // request. A report that does not fit the current phase changes nothing. The phase then stays
    // at 5 until beginArchiveAnswer sets it back to 0.
    cNetConnection& c = mData;
    switch (block.GetType()) {
    case mk::kVRC3Header:
    case mk::kVRC3HeaderPreview:
        if (c.mPhase == 0)
            c.mPhase = 1;
        return;
    case mk::kVRC3ArchiveHeader:
    case mk::kVRC3ArchiveHeaderPreview: {
        const auto* a = payloadOf<ARCHIVE_T_HDR>(block);
        if (!a || (c.mPhase != 1 && c.mPhase != 3))
            return;
        (c.mPhase == 1 ? c.mArchiveHeader1 : c.mArchiveHeader2) = *a;
        c.mPhase += 1;
        // The time is stored in milliseconds because onChunkRequest looks it up with an exact
        // comparison. Beyond 100 entries the oldest are forgotten, and a request for such a chunk
        // falls back to its time.
        mChunkPositions.emplace_back(uint64_t(a->time) * 1000, chunkPosition(a->firstWord, a->secondWord));
        while (mChunkPositions.size() > kMaxChunkPositions)
            mChunkPositions.pop_front();
        return;
    }
    default: // the index kinds
        if (c.mPhase == 2) {
            c.mPhase = 3;
        } else if (c.mPhase == 4) {
            c.mPhase = 5;
            // Only a written archive request may be completed by the parser's report; the check
            // keeps a request of another kind, or one not yet sent, in the queue.
            if (!c.mRequests.empty() && c.mRequests.front().sent &&
                carriesArchiveBytes(c.mRequests.front().kind))
                completeRequest(c);
        }
        return;
    }
}
