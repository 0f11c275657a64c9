#pragma once

#include "platform/diduda/brick.h"
#include "bricks/messages/catalogue/catalogue.h"
#include "bricks/readers/disk/karnvolume.h"
#include "bricks/readers/file/chunkbuffers.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// The reader brick of a recorder disk attached to the PC (class "Read", kind "Disk"): it serves
// the recordings of the partition its configuration names to the archive parser. It answers the
// list of recordings ("ArcR"), turns play commands and chunk requests into chunk offers ("IRN3"),
// sends each chunk's raw bytes ("RDat", with the data header when the parser needs it), previews,
// activity histograms, and the recorder's events once, file by file.
class CVRC3DiskReader : public CBrick, public CKarnVolume
{
public:
    // A 3-second chunk never legitimately holds more; a longer one comes from a damaged tag file
    // and is sent without records rather than allocated.
    static constexpr uint64_t kMaxChunkBytes = 64ull << 20;
    // Histograms with more cells are cut to this many.
    static constexpr int32_t kMaxGistCells = 1 << 20;

    CVRC3DiskReader();
    ~CVRC3DiskReader() override;

    // The plug-in's CreateBrick: null unless the words are "vrc3", "Disk", "vrc3", "RDat". The
    // partition named by the parameter text ("signature:uuid@folder") is looked for on the PC's
    // drives (ListDrives()); the reader is created whether it was found or not.
    static CBrick* CreateBrick(const TBrickConfig& config);

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

    // The partition was found and holds recordings.
    bool CanWork() const;
    bool IsFound() const { return mFound; }
    int32_t CurrentEntry() const { return mCurrentEntry; }

private:
    // Play and chunk requests.
    void OnPlayCmd(const TVRC3Play& play);
    void OnChunkRequest(const TCmdRequestChunk& request);
    void OnParserChunkRequest(const TVRC3ChunkInfo& info);
    void OnParserPreviewRequest(const TVRC3ChunkInfo& info);
    void OnGetPreviewCmd(const TCmdGetPreview& request);
    bool SetCurrentEntryAt(uint64_t time);
    void SetCurrentEntry(int32_t e);
    bool PrepareEntry(int32_t e);
    bool FirstTagFrom(int32_t e, int32_t& entry, int32_t& tag);
    bool LastTagFrom(int32_t e, int32_t& entry, int32_t& tag);
    bool ResolveChunk(const TCmdRequestChunk& request, int32_t& e, int32_t& k);
    void SendChunkNotification(int32_t e, int32_t k, bool preview, uint64_t time);
    void SendChunk(int32_t e, int32_t k, uint64_t time);
    void SendEmptyChunk(uint64_t time);
    QByteArray TakeDueHeader(int32_t e);
    int32_t FindIntersection(uint64_t from, uint64_t to) const;

    // Activity, events, the list of recordings, messages.
    void OnGetActivityCmd(const TVRC3ActivityRequest& request);
    void SendActivityVrc3(const TVRC3ActivityRequest& request);
    void TurnChannelOn(const TChannelOn& channel);
    void SendEvents();
    void OnArchivesEntryRequest();
    void SendWarning(uint32_t code, const QString& title, const QString& text);
    void SendRawBytes(std::span<const uint8_t> bytes);

    bool mFound = false;
    cChunkBuffers mChunkBuffers; // chunks are read into these
    int32_t mEventCursor = -1;
    std::vector<uint32_t> mChannelsOn; // ascending, repeats kept
    int32_t mCurrentEntry = -1;
    bool mPlayStarted = false;
    bool mEntryChanged = false;
    uint64_t mPlayTime = 0;
    uint8_t mDirection = kPlayForward;
};
