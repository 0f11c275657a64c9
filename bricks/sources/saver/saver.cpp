/*
 * Writes one camera's records from a time range into archive parts, driven by the messages that
 * reach the brick. The save command starts playback, the reader's reset opens the first part and
 * requests a chunk, and each finish tag checks the disk, changes the part if it is full and
 * requests the next chunk. The last header is kept in memory so that every part can begin with it.
 * Errors in opening or writing go through Finish, which reports the result once; a helper that
 * returns false may already have called it, so its caller must stop there.
 */
#include "bricks/sources/saver/saver.h"

#include "bricks/sources/saver/aviconverter.h"
#include "bricks/sources/saver/saverules.h"

#include "platform/gantry/debuglog.h"
#include "platform/diduda/commandblock.h"
#include "platform/diduda/structblock.h"
#include "bricks/messages/catalogue/catalogue.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/catalogue/blocks.h"

#include <QFileInfo>

#include <algorithm>
#include <span>

using namespace VideoSaving;

namespace {

void log(const QString& line)
{
    cDebugLog::Write_to_log(QStringLiteral("CVRC3Saver: ") + line);
}

// Clears the type of the streams that are not kept but leaves their slots in place, so a channel
// number still indexes the array. For camera 3, streams 3 and 131 stay and stream 4 is cleared.
HDR_T filtered(const HDR_T& header, uint32_t camera)
{
    HDR_T out = header;
    for (int c = 0; c < HDR_T::kStreams; ++c)
        if (!channelPasses(uint32_t(c), camera))
            out.streams[size_t(c)].type = 0;
    return out;
}

// Slots whose type is 0 on both sides are equal whatever else they hold, so a change confined to
// the slot of a filtered camera does not count as a new header.
bool sameHeader(const HDR_T& a, const HDR_T& b)
{
    if (a.descriptorSize != b.descriptorSize || a.textSize != b.textSize || a.name != b.name ||
        a.texts != b.texts)
        return false;
    for (size_t c = 0; c < a.streams.size(); ++c) {
        const STREAM_T& x = a.streams[c];
        const STREAM_T& y = b.streams[c];
        if (x.type != y.type)
            return false;
        if (x.type != 0 &&
            (x.channel != y.channel || x.codec != y.codec || x.name != y.name || x.options != y.options))
            return false;
    }
    return true;
}

} // namespace

CVRC3Saver::CVRC3Saver() = default;

CVRC3Saver::~CVRC3Saver()
{
    if (mFile.isOpen())
        mFile.close();
}

void CVRC3Saver::onCreate(const TBrickConfig& config)
{
    const auto* params = TBrickConfig::GetPointer<const TSaverParams>(config.param);
    if (!params) {
        log(QStringLiteral("created without saving parameters"));
        // mNames stays empty, which OnSave later reports as NoParams.
        return;
    }
    mParams = *params;
    mNames.emplace(mParams.path);
}

bool CVRC3Saver::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kSave:
        OnSave();
        break;
    case mk::kSaveCancel:
        OnCancel();
        break;
    default:
        break;
    }
    return true;
}

bool CVRC3Saver::onNotify(const cMemBlock& block)
{
    switch (notifySubKind(block)) {
    case mk::kVRC3Reset:
        OnReset();
        break;
    case mk::kSafeModeOff:
        // The recorder ends the save early: the open part is ended like every other, converted
        // for an AVI target, so that "SFin" never reports an unconverted part as done.
        if (mState == eState::Writing && !EndPart())
            break;
        // mResult may hold a conversion failure from this part or an earlier one, so it is passed
        // on here, not a plain Done.
        if (mState != eState::Finished)
            Finish(mResult);
        break;
    default:
        break;
    }
    return true;
}

bool CVRC3Saver::onData(const cMemBlock& block)
{
    if (mState == eState::Finished)
        return true;
    switch (block.GetType()) {
    case mk::kVRC3Header:
        OnHeader(block);
        break;
    case mk::kVRC3Index:
        if (mState == eState::Writing)
            OnIndex(block);
        break;
    case mk::kVRC3Video:
    case mk::kVRC3Sound:
    case mk::kVRC3Binary:
    case mk::kVRC3Text:
        if (mState == eState::Writing)
            OnRecord(block);
        break;
    case mk::kStreamTag:
        if (const TStreamTag* tag = payloadOf<TStreamTag>(block); tag && mState == eState::Writing) {
            if (tag->subKind == mk::kTagStart)
                mChunkStart = tag->time;
            else if (tag->subKind == mk::kTagFinish)
                OnChunkFinish(tag->time);
        }
        break;
    default:
        break;
    }
    return true;
}

void CVRC3Saver::OnSave()
{
    if (mState != eState::Created)
        return;
    if (!mNames) {
        Finish(NoParams);
        return;
    }
    log(QStringLiteral("saving channel %1 from %2 to %3 ms into %4")
            .arg(mParams.channel)
            .arg(mParams.start)
            .arg(mParams.end)
            .arg(mParams.path));
    // State and resume time are set before the first command goes out, so a reset that came back
    // during the sends would find the saver waiting for it.
    mState = eState::WaitingReset;
    mNextTime = mParams.start;
    SendPlay();
    SendChannelOn(mParams.channel);
    SendChannelOn(mParams.channel + 128);
    // The fixed channels that channelPasses lets through. The two lists belong together: a change
    // to one needs the same change in the other.
    for (uint32_t c : {16u, 17u, 144u, 145u, 250u, 251u, 252u, 253u, 254u, 255u})
        SendChannelOn(c);
    // Finish sends the matching off message.
    SendSafeMode(mk::kSafeModeOn);
}

void CVRC3Saver::OnReset()
{
    switch (mState) {
    case eState::WaitingReset:
        // A failed OpenPart has already finished the save; setting the state to Writing after that
        // would bring it back to life.
        if (!OpenPart(mNames->ChooseFirst()))
            return;
        mState = eState::Writing;
        SendChunkRequest(mParams.start, TCmdRequestChunk::kContaining);
        break;
    case eState::Writing:
        // Someone else moved the reader: go on from where this save stands, in the same file.
        mChunkStart.reset();
        SendChunkRequest(mNextTime, TCmdRequestChunk::kContaining);
        break;
    case eState::Created:
    case eState::Finished:
        break;
    }
}

void CVRC3Saver::OnCancel()
{
    if (mState == eState::Finished)
        return;
    log(QStringLiteral("cancelled"));
    // Closed before the removal, since some platforms refuse to delete an open file.
    if (mFile.isOpen())
        mFile.close();
    // Only what this save created goes: a file that stood at one of its names before is not ours.
    for (const QString& file : std::as_const(mArchives))
        QFile::remove(file);
    for (const QString& file : std::as_const(mAvis))
        QFile::remove(file);
    mArchives.clear();
    mAvis.clear();
    // Done is passed and not mResult, so an earlier failed conversion is not reported for a
    // cancelled save.
    Finish(Done);
}

void CVRC3Saver::OnHeader(const cMemBlock& block)
{
    const HDR_T* received = payloadOf<HDR_T>(block);
    if (!received)
        return;
    HDR_T current = filtered(*received, mParams.channel);
    // The comparison is made after filtering, so a header goes into the middle of a part only when
    // something that is kept, or the general part of the header, has changed.
    if (mHeader && sameHeader(*mHeader, current))
        return;
    QByteArray bytes;
    if (!vrc3::writeHeaderBlock(bytes, vrc3::headerFromRecord(current))) {
        log(QStringLiteral("a header too large to write is left out"));
        return;
    }
    // Replaced only once the block has been built: a header that was left out does not disturb the
    // one that begins the next part.
    mHeader = std::move(current);
    mHeaderBytes = bytes;
    // A header that comes before the first file opens is written when it does (OpenPart).
    if (mFile.isOpen())
        Write(mHeaderBytes.constData(), mHeaderBytes.size());
}

void CVRC3Saver::OnIndex(const cMemBlock& block)
{
    const IDX_T* index = payloadOf<IDX_T>(block);
    if (!index)
        return;
    // The subtraction is unsigned and needs a block of at least sizeof(IDX_T) bytes. The count in
    // the record is then cut to the bytes that really follow it: a count of 100 with 60 bytes
    // behind it writes 60.
    const size_t extra = block.GetSize() - sizeof(IDX_T);
    const size_t count = std::min<size_t>(index->count, extra);
    const auto* items = static_cast<const uint8_t*>(block.GetData()) + sizeof(IDX_T);
    QByteArray bytes;
    vrc3::writeIndexBlock(bytes, {vrc3::eGeneration::Vrc3, index->time, index->secondWord, {items, count}});
    Write(bytes.constData(), bytes.size());
}

void CVRC3Saver::OnRecord(const cMemBlock& block)
{
    const DATA_T* head = payloadOf<DATA_T>(block);
    if (!head || !channelPasses(head->channel, mParams.channel))
        return;
    // The block holds the record as it stood in the stream: its head, the video head, the bytes.
    Write(static_cast<const char*>(block.GetData()), qint64(block.GetSize()));
}

// Closes one chunk and decides what comes next. With a start of 10000 and a finish of 19960 the
// length 9960 is rounded to 10000, so the chunk ends at 20000. Without a start tag the finish time
// serves as both start and end.
void CVRC3Saver::OnChunkFinish(uint64_t finishTime)
{
    const uint64_t chunkStart = mChunkStart.value_or(finishTime);
    const uint64_t end = chunkEnd(chunkStart, finishTime);
    mNextTime = end;
    if (end >= mParams.end) {
        if (!EndPart())
            return;
        Finish(mResult);
        return;
    }
    // Whole chunks reach the disk as they end, and a full disk shows at once.
    if (!mFile.flush()) {
        log(QStringLiteral("cannot write %1: %2").arg(mPart.archive, mFile.errorString()));
        Finish(WriteFailed);
        return;
    }
    // The size is tested only between chunks, so a chunk is never split over two parts, and a part
    // may pass partSize by what its last chunk adds.
    if (mWritten >= mParams.partSize) {
        if (!EndPart() || !OpenPart(mNames->ChooseNext()))
            return;
    }
    // The request names the start of the chunk just finished and asks for the one after it, unlike
    // the request after a reset, which asks for the chunk containing a time.
    SendChunkRequest(chunkStart, TCmdRequestChunk::kNext);
    SendResult(mk::kSaveProgress, progressPercent(finishTime, mParams.start, mParams.end));
}

bool CVRC3Saver::OpenPart(const std::optional<TPartNames>& names)
{
    if (!names) {
        log(QStringLiteral("no free file name beside %1").arg(mParams.path));
        Finish(OpenFailed);
        return false;
    }
    mPart = *names;
    mFile.setFileName(mPart.archive);
    // The plain target is the file the user chose (and agreed to overwrite): it is written
    // truncated. Every other name was free a moment ago and is never replaced (NewOnly).
    const bool userNamed = !mNames->Avi() && mNames->Number() == 0;
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (userNamed ? QIODevice::Truncate : QIODevice::NewOnly);
    if (!mFile.open(mode)) {
        log(QStringLiteral("cannot create %1: %2").arg(mPart.archive, mFile.errorString()));
        Finish(OpenFailed);
        return false;
    }
    // Listed only after the open succeeded, so that OnCancel does not delete a file this save
    // failed to create.
    mArchives.append(mPart.archive);
    mWritten = 0;
    // The header counts towards the part's size. When none has come yet the part starts empty and
    // OnHeader writes it on arrival.
    return mHeaderBytes.isEmpty() || Write(mHeaderBytes.constData(), mHeaderBytes.size());
}

bool CVRC3Saver::EndPart()
{
    if (mFile.isOpen()) {
        // Flushed separately because close returns no result, and closed before the conversion so
        // that the converter finds every byte in the file.
        const bool flushed = mFile.flush();
        mFile.close();
        if (!flushed || mFile.error() != QFileDevice::NoError) {
            log(QStringLiteral("cannot finish %1: %2").arg(mPart.archive, mFile.errorString()));
            Finish(WriteFailed);
            return false;
        }
    }
    // A failed conversion does not make this return false: Convert records it in mResult and the
    // save goes on with the next part.
    if (mNames->Avi())
        Convert(mPart);
    return true;
}

bool CVRC3Saver::Write(const char* bytes, qint64 size)
{
    if (!mFile.isOpen())
        return false;
    // A short count is treated like an error, so a partly written record ends the save.
    if (mFile.write(bytes, size) != size) {
        log(QStringLiteral("cannot write %1: %2").arg(mPart.archive, mFile.errorString()));
        Finish(WriteFailed);
        return false;
    }
    mWritten += uint64_t(size);
    return true;
}

void CVRC3Saver::Convert(const TPartNames& names)
{
    const QString program = converterProgram();
    log(QStringLiteral("converting %1 to %2 with %3").arg(names.archive, names.avi, program));
    const TConversion result = convertToAvi(program, names.archive, names.avi);
    // Noted even when the conversion failed, so that OnCancel also removes a half-made AVI.
    if (QFileInfo::exists(names.avi) && !mAvis.contains(names.avi))
        mAvis.append(names.avi);
    if (!result.ok) {
        // The archive part stays: it is all the user has of this part.
        log(result.error);
        // The first failure is kept, and later parts that convert well do not reset it.
        if (mResult == Done)
            mResult = ConvertFailed;
        return;
    }
    // The name leaves the list only if the removal worked; otherwise OnCancel can still try it.
    if (mParams.deleteIntermediate && QFile::remove(names.archive))
        mArchives.removeAll(names.archive);
}

void CVRC3Saver::Finish(Result result)
{
    if (mState == eState::Finished)
        return;
    if (mFile.isOpen()) {
        // A failed last flush turns Done into WriteFailed but does not hide an earlier, more
        // specific failure.
        if (!mFile.flush() && result == Done)
            result = WriteFailed;
        mFile.close();
    }
    // Set before the sends, so a cancel or safe mode message that came back during them would find
    // the save finished and change nothing.
    mState = eState::Finished;
    mResult = result;
    log(QStringLiteral("finished with result %1").arg(int(result)));
    SendSafeMode(mk::kSafeModeOff);
    SendResult(mk::kSaveFinished, result);
}

void CVRC3Saver::SendPlay()
{
    SendCmd(playCmd(mParams.start, kPlayForward, 1));
}

void CVRC3Saver::SendChannelOn(uint32_t channel)
{
    const TChannelOn on{channel};
    SendCmd(cChannelOnCmd(&on));
}

void CVRC3Saver::SendChunkRequest(uint64_t time, uint32_t mode)
{
    SendCmd(requestChunk(time, mode));
}

void CVRC3Saver::SendSafeMode(uint32_t kind)
{
    const uint32_t unused = 0;
    SendCmd(cSafeModeCmd(&unused, sizeof unused, kind));
}

void CVRC3Saver::SendResult(uint32_t kind, int32_t value)
{
    SendData(cSaveResultBlock(&value, 0, kind));
}
