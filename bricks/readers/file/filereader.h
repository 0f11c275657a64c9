#pragma once

#include "platform/diduda/brick.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/readers/file/archivefile.h"
#include "bricks/readers/file/chunkbuffers.h"
#include "bricks/readers/file/readarena.h"
#include "bricks/readers/file/vrc3indexer.h"

#include "bricks/messages/container/format.h"

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The archive file reader ("Read" brick of kind "Fold"): reads archive files and folders of them
// for the archive source. Everything it knows of where recordings lie comes from its index
// (cVrc3Indexer); from it it answers chunk requests with chunk offers ("IRN3"), the parser's
// chunk requests with the chunk's raw bytes ("RDat"), and gives the archive list, activity
// histograms, previews and the event list.
//
// The same class plays a second role: the index reader, which a serving reader builds to stream
// one file from its start, block by block, into a parser of its own whose records fill the
// serving reader's index (fileindexing.cpp). Opening a file or a folder and the quick scan of a
// file's bounds are in fileopening.cpp.
class CVrc3FileReader : public CBrick
{
public:
    // Bytes the index reader streams per request.
    static constexpr int64_t kReadBlock = 65535;
    // A chunk answer larger than this is not read: the index that named it is wrong.
    static constexpr uint64_t kMaxChunkBytes = 256ull << 20;

    CVrc3FileReader();
    ~CVrc3FileReader() override;

    // Makes this reader an index reader of the given file; called before Create.
    void SetIndexReaderRole(const QString& path)
    {
        mIndexRole = true;
        mPath = path;
    }

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

private:
    // Serving.
    void OnChunkRequest(const TCmdRequestChunk& request);
    void OnParserChunkRequest(const TVRC3ChunkInfo& request);
    void OnPlayCmd(const TVRC3Play& play);
    void OnGetPreviewCmd(const TCmdGetPreview& request);
    void OnGetActivityCmd(const TVRC3ActivityRequest& request);
    void OnArchivesEntryRequest();
    void OnDataRequest();
    void Send_all_events_notify();
    void SendNoArchive();
    void SendMessage(uint32_t msgClass, uint32_t code, const QString& title, const QString& text);
    void SendChunkOffer(const TVRC3ChunkInfo& info);
    void SendTimeAndEnd(uint64_t timeMs);
    void SendRaw(const QByteArray& bytes);
    bool ValidRange(uint64_t from, uint64_t to) const;
    uint64_t WholeBlocksLength(const uint8_t* bytes, uint64_t length, uint32_t chunk, uint32_t entry,
                               bool atFileEnd);
    bool GetHeaderWindow(uint32_t chunk, uint32_t entry, uint64_t& from, uint64_t& to);
    QString OpenFileName() const;

    // Opening (fileopening.cpp).
    bool OpenPath(const QString& path);
    bool OpenFile(const QString& path, bool quick);
    bool OpenFolder(const QString& path);
    bool ReadArchiveBounds();
    // A folder file as a scan lists it.
    struct TListedFile
    {
        QString name;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const TListedFile&) const = default;
    };
    QList<TListedFile> ListFolder() const;
    static QList<TListedFile> NewestFirst(QList<TListedFile> files);
    bool ReopenIndexedEntry();
    bool FindLastIndexTime(uint32_t firstTime, uint32_t& time);
    void LogOpened(const QString& path, bool ok, uint64_t readsBefore);

    // Indexing (fileindexing.cpp).
    bool StartIndexing(const QString& path);
    CVrc3FileReader* CreateIndexReader(const QString& path);
    CBrick* CreateIndexParser();
    void OnIndexData(const cMemBlock& block);
    void OnIndexingFinished();
    void IndexingCannotStart();
    void StopIndexingBricks();
    void SendIndexingStarted();
    void SendIndexingProgress();
    void SendCmdChunkRequest(uint64_t time, uint32_t mode);

    CVrc3FileReader* mIndexReader = nullptr; // owned; destroyed through the framework
    CBrick* mIndexParser = nullptr;          // owned; destroyed through the framework
    QString mPath;        // the configuration's path (an index reader's: the file it streams)
    QString mIndexedPath; // the file being indexed
    bool mIndexRole = false;
    bool mIndexing = false;
    bool mChunkRequestPending = false;
    bool mResetting = true;
    bool mNoArchive = false;
    int mProgress = 0;
    bool mArchiveListRequested = false;
    bool mEventsSent = false;
    bool mFolder = false;
    QString mVrc3Path;
    QString mOldFormatPath;
    QDir mFolderDir;
    QStringList mTriedFiles;
    QStringList mSkippedNames;
    QList<TListedFile> mListed; // the folder's files at its last scan
    // Files whose indexing ran and left no index: a chunk request in them is not indexed again.
    QStringList mFailedIndexing;
    cArchiveFile mFile;
    // The index reader streams its file through this.
    cReadArena mArena{uint32_t(kReadBlock)};
    // The serving reader reads chunks into these.
    cChunkBuffers mChunkBuffers;
    uint64_t mReadPosition = 0;
    uint64_t mIndexedSize = 0; // size of the file being indexed, for the progress
    uint8_t mDirection = kPlayForward;
    TVRC3ChunkInfo mLastSentChunk;
    TVRC3ChunkInfo mCurrentChunk;
    cVrc3Indexer mIndex;
    TCmdRequestChunk mSavedChunkRequest{};
    // Channel types of the header blocks read so far, by file and header offset: a chunk at the
    // end of a file is cut after its last whole block.
    struct TLayout
    {
        bool ok = false;
        vrc3::eGeneration generation = vrc3::eGeneration::Vrc3;
        vrc3::TChannelTypes types{};
    };
    QHash<QString, TLayout> mLayouts;
};
