#pragma once

#include "bricks/parser/bytequeue.h"
#include "bricks/messages/catalogue/blocks.h"

#include "platform/diduda/brick.h"
#include "bricks/messages/container/format.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

// The container parser brick: cuts the raw archive bytes of its reader into header, index, archive
// header and data blocks, one chunk per chunk request or accepted chunk offer, and turns VRC input
// into the VRC3 shape. It asks its reader for bytes itself ("datr", "PCR3") and reports each
// finished chunk upstream ("Fin3").
class CVrc3Parser : public CBrick
{
public:
    // What the next bytes are expected to be.
    enum eState : int32_t
    {
        kExpectHeader = 0,
        kExpectIndex = 1, // or any sync word
        kExpectData = 2,
    };

    // Per-channel working values of VRC input.
    struct TChannel
    {
        uint8_t frameCounter = 0; // VRC video records of the current chunk
        uint8_t ima = 0;          // 1 IMA ADPCM, 0 16-bit PCM
        uint32_t sampleRate = 0;  // Hz
        uint32_t sampleCount = 0; // samples of the current chunk
        uint32_t vrcValue = 0;    // set by channel 192 records
    };

    // A header block may be up to A + B = 2 x 65,535 bytes; an archive header's records are bounded
    // by this, beyond which the block is taken for damage.
    static constexpr uint32_t kMaxArchiveHeaderData = 64u << 20;

    CVrc3Parser();
    ~CVrc3Parser() override;

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

private:
    enum class eRecord
    {
        Parsed,
        Incomplete,
        Dropped, // cut off by the end of a delivery
    };

    void ParseLoop();
    bool ServeCommands();
    bool HeaderStep();
    bool IndexStep();
    bool DataStep();
    bool ArchiveHeaderStep();
    // `inStream`: the record's size in the stream, head included.
    eRecord ParseRecord(const DATA_T& head, uint8_t type, size_t inStream, uint32_t kind, cDataBlock& out);
    bool TakeIndex(const vrc3::TVrc3Index& index, size_t size);
    void TakeHeader(const vrc3::TVrc3Header& parsed, uint64_t offset);
    // Ends the units of work the archive headers since the last header or index block opened.
    void DropArchiveHeaderUnits();

    // A record of `inStream` bytes whose length runs over the next block: how many of its bytes
    // to drop so that the walk resumes at that block; none for a record that ends before it.
    std::optional<size_t> DamagedLengthCut(size_t inStream);
    enum class eBlockLook
    {
        Block,
        NoBlock, // a sync word that stands in a record's bytes by chance
        Unknown, // not all of it is buffered
    };
    eBlockLook LookAtBlock(size_t at, const vrc3::TSync& sync) const;
    // The stream positions restart: what the scan above remembers no longer holds.
    void ForgetScans();
    // Record bytes (no sync word) stand `at` bytes after the read point.
    bool RecordsFollow(size_t at) const;
    void LogDamage(const QString& what) const;

    void DataRequest();
    // A block of `needed` bytes is not all buffered: false when it has to wait for more bytes,
    // true when an end marker stands in what is buffered (the delivery ended inside the block).
    bool CutByEndMarker(size_t needed) const;
    void Queue(const cMemBlock& block);
    void Flush();
    void QueueParserTag(uint64_t offset);
    void QueueStreamTag(uint64_t timeMs, uint32_t subKind);
    void ChunkStart();
    void ChunkEnd();
    void Reset();
    void OnChunkOffer(const cMemBlock& block, const TVRC3ChunkInfo& offer);
    vrc3::eGeneration Generation() const;

    int32_t mPending = 0;
    int32_t mDataRequests = 0;
    int32_t mState = kExpectHeader;
    cVrc3ByteQueue mBytes;
    cHeaderBlock mHeader;
    cIndexBlock mIndex;
    cDataBlock mRecord;
    cArchiveHeaderBlock mArchiveHeader;
    std::deque<cMemBlock> mOut;
    bool mChunkOpen = false;
    uint16_t mChunkMs = 0;
    cPlay3Cmd mLastPlay;
    cChunkInfoCmd mChunkInfo;
    const cChunkInfoCmd mPreviewChunkInfo;
    std::array<bool, 4> mPreviewSeen{};
    bool mPreview = false;
    std::deque<cMemBlock> mCommands;
    bool mBusy = false;
    int32_t mArchiveHeaders = 0;
    bool mArchiveRecords = false; // records parsed since the last archive header, while one counts
    uint32_t mFormat = mk::kFormatVrc3;
    std::array<TChannel, 256> mChannels{};
    vrc3::TChannelTypes mTypes{}; // the stream types of mHeader, for record parsing
    bool mInLoop = false;
    // The scan for the next block after a record's head: from where, how far, and where the
    // block was found.
    uint64_t mBlockScanFrom = ~uint64_t(0);
    uint64_t mBlockScanTo = 0;
    std::optional<uint64_t> mBlockAt;
};
