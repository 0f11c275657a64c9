// Building a missing index: a second reader streams the file into a parser of its own, and the
// parser's records fill this reader's index, which is then stored in the cache files.
#include "bricks/readers/file/filereader.h"

#include "platform/gantry/brickloader.h"
#include "platform/gantry/debuglog.h"
#include "bricks/readers/file/readerblocks.h"

#include <QFileInfo>

namespace {

bool isDataKind(uint32_t kind)
{
    switch (kind) {
    case mk::kVRC3Data:
    case mk::kVRC3Video:
    case mk::kVRC3Sound:
    case mk::kVRC3Text:
    case mk::kVRC3Binary:
    case mk::kVRC3Image:
    case mk::kVRC3Unknown:
        return true;
    }
    return false;
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole name.
QString afterLastSlash(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void CVrc3FileReader::SendCmdChunkRequest(uint64_t time, uint32_t mode)
{
    SendCmd(chunkRequest(time, mode));
}

// Sets up the chain index reader, parser, this reader, and asks for the first block. It returns
// false on both paths because the index is not there yet: the records arrive later in OnIndexData,
// and OnIndexingFinished opens the file again. An empty path means the file now open.
bool CVrc3FileReader::StartIndexing(const QString& path)
{
    mIndexedPath = path.isEmpty() ? OpenFileName() : path;
    mIndex.OpenCacheFiles();
    CreateIndexReader(mIndexedPath);
    CreateIndexParser();
    if (!mIndexParser) {
        IndexingCannotStart();
        return false;
    }
    mIndexParser->ConnectAfter(mIndexReader);
    ConnectAfter(mIndexParser);
    mProgress = 0;
    // This has to come before the first request, since it sets mIndexing, and onData and onNotify
    // ignore what reaches them until that is set.
    SendIndexingStarted();
    SendCmdChunkRequest(0, TCmdRequestChunk::kNext);
    return false;
}

CVrc3FileReader* CVrc3FileReader::CreateIndexReader(const QString& path)
{
    auto reader = std::make_unique<CVrc3FileReader>();
    // The full path is handed over directly: the configuration's text holds only 260 bytes.
    reader->SetIndexReaderRole(path);
    TBrickConfig config = mConfig;
    TBrickConfig::SetText(config.param, path.toLocal8Bit().toStdString());
    // The role must be set by now. OpenFile then returns once the file is open; without the role a
    // missing index would make the second reader start an indexing of its own.
    reader->Create(config);
    mIndexedSize = reader->mFile.Size();
    // From here the raw pointer is the owner, until StopIndexingBricks destroys the brick.
    mIndexReader = reader.release();
    return mIndexReader;
}

CBrick* CVrc3FileReader::CreateIndexParser()
{
    TBrickConfig config;
    config.queue = mConfig.queue;
    config.brickClass = FOURCC("Pars");
    // The suffix alone decides, in either case of letters: "a.VRC3" is parsed as VRC3, anything
    // else as VRC1.
    const bool vrc3 =
        QFileInfo(mIndexedPath).suffix().compare(QLatin1String("vrc3"), Qt::CaseInsensitive) == 0;
    config.inFormat = vrc3 ? mk::kFormatVrc3 : mk::kFormatVrc1;
    config.inKind = mk::kRawData;
    config.outFormat = mk::kFormatMany;
    config.outKind = mk::kKindMany;
    mIndexParser = CBrickLoader::CreateBrick(FOURCC("Pars"), config);
    return mIndexParser;
}

// Without a parser plug-in no index can be built: the file is treated as one whose indexing left
// no index.
void CVrc3FileReader::IndexingCannotStart()
{
    cDebugLog::Write_to_log(logHead("CVrc3FileReader::StartIndexing") +
                            QStringLiteral("; no parser brick to index '%1'").arg(mIndexedPath));
    StopIndexingBricks();
    if (!mFailedIndexing.contains(mIndexedPath))
        mFailedIndexing.append(mIndexedPath);
    // The waiting request is answered now. Its file is already in mFailedIndexing, so
    // OnChunkRequest reports no chunk instead of starting the same indexing again.
    if (mChunkRequestPending) {
        mChunkRequestPending = false;
        OnChunkRequest(mSavedChunkRequest);
    } else if (!mFolder) {
        mNoArchive = true;
        if (mArchiveListRequested)
            SendNoArchive();
    }
}

// Undoes the chain whether it is complete or not: the parser is disconnected on both sides before
// it is destroyed, and the reader goes last. The pointers are cleared, so a second call, such as
// the destructor's, does nothing.
void CVrc3FileReader::StopIndexingBricks()
{
    if (mIndexParser) {
        if (mIndexReader)
            mIndexParser->DisconnectFrom(mIndexReader);
        DisconnectFrom(mIndexParser);
        destroyBrick(mIndexParser);
        mIndexParser = nullptr;
    }
    if (mIndexReader) {
        destroyBrick(mIndexReader);
        mIndexReader = nullptr;
    }
}

void CVrc3FileReader::OnIndexData(const cMemBlock& block)
{
    const uint32_t kind = block.GetType();
    if (kind == mk::kVRC3Header) {
        if (const auto* header = payloadOf<HDR_T>(block))
            mIndex.TakeHeader(*header);
    } else if (kind == mk::kVRC3Index) {
        if (const auto* index = payloadOf<IDX_T>(block))
            mIndex.TakeIndex(*index);
    } else if (isDataKind(kind)) {
        if (const auto* head = payloadOf<DATA_T>(block)) {
            // The record's own bytes start right behind its DATA_T head and run to the end of the
            // block.
            const auto* bytes = static_cast<const uint8_t*>(block.GetData()) + sizeof(DATA_T);
            mIndex.TakeData(*head, {bytes, block.GetSize() - sizeof(DATA_T)});
        }
    } else if (kind == mk::kParserTag) {
        if (const auto* tag = payloadOf<TParserTag>(block)) {
            mIndex.mRecordOffset = tag->offset;
            // Whole percent, multiplied in 64 bits before the division: offset 50,000,000 of
            // 200,000,000 gives 25. An empty file stays at 0 instead of dividing by zero. A
            // message goes out only when the whole number changes.
            const int progress = mIndexedSize ? int(int64_t(tag->offset) * 100 / int64_t(mIndexedSize)) : 0;
            if (progress != mProgress) {
                mProgress = progress;
                SendIndexingProgress();
            }
        }
    } else if (kind == mk::kStreamTag) {
        const auto* tag = payloadOf<TStreamTag>(block);
        // Each finish tag asks for the next block, so the parser sets the pace of the reading. The
        // loop ends when the index reader has nothing left and sends its end of file message.
        if (tag && tag->subKind == mk::kTagFinish) {
            cDebugLog::Write_to_log(logHead("CVrc3FileReader::onData") +
                                    QStringLiteral("; CStreamTag, kStreamTagFinish, send CVRC3ChunkRequest"));
            SendCmdChunkRequest(0, TCmdRequestChunk::kNext);
        }
    }
}

void CVrc3FileReader::OnIndexingFinished()
{
    // Cleared first, because OnChunkRequest at the end of this method answers nothing while it is
    // set.
    mIndexing = false;
    // An index that no cache folder could take is kept in memory for the life of the reader.
    if (!mIndex.WriteCache())
        mIndex.FinishCurrentInMemory(mIndexedSize);
    StopIndexingBricks();
    SendMessage(mk::kMsgClear, 0, {}, {});

    const uint64_t readsBefore = cArchiveFile::ReadCount();
    // The short way serves a folder whose files are unchanged; otherwise the configured path is
    // opened from the start, now with the new index to be found.
    const bool opened = ReopenIndexedEntry() || OpenPath(mPath);
    LogOpened(mPath, opened, readsBefore);

    // Remembering the failure keeps OnChunkRequest from indexing this file again at each request
    // that falls into it.
    if (!mIndex.FullEntry(mIndexedPath) && !mFailedIndexing.contains(mIndexedPath))
        mFailedIndexing.append(mIndexedPath);
    if (mChunkRequestPending) {
        // The flag is cleared before the call, as OnChunkRequest may set it again when the time
        // lies in another file that still needs its index.
        mChunkRequestPending = false;
        Send_all_events_notify();
        OnChunkRequest(mSavedChunkRequest);
    }
}

void CVrc3FileReader::SendIndexingStarted()
{
    mIndexing = true;
    SendIndexingProgress();
}

void CVrc3FileReader::SendIndexingProgress()
{
    const QString text =
        mIndexedPath.isEmpty() ? QStringLiteral("indexing VRC3 file...") : afterLastSlash(mIndexedPath);
    SendMessage(mk::kMsgWarning, mk::kMsgIndexing, QStringLiteral("%1%").arg(mProgress), text);
}
