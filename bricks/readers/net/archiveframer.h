#pragma once

#include "bricks/messages/container/format.h"

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

// Follows the container blocks of archive bytes as they arrive from the recorder, so that only
// whole blocks are handed on to the parser. When an answer is cut off (the connection fails or a
// watchdog runs out) the unfinished block is dropped here, and the parser is left at a block
// boundary instead of in the middle of a record that the next answer would complete with
// unrelated bytes. It walks the stream as the parser does: a sync word where a block may stand is
// that block; a record of a channel whose type is unknown makes both look for the next sync word.
// At most one unfinished block is held (a header block: below 128 KiB).
class cArchiveFramer
{
public:
    enum class eMark : uint8_t
    {
        Header,
        Index,
    };
    struct TMark
    {
        uint64_t offset = 0; // from the first byte released by the same feed
        eMark kind = eMark::Index;
    };

    // A new answer or stream starts: held bytes are dropped and the next block is looked for.
    // The channel types of the last header block are kept.
    void reset();
    // The connection was cut: held bytes are dropped, but the place in the stream is kept, so
    // that the same answer sent again can be taken up right after what was released.
    void dropHeld();

    // Walks a received piece; returns how many bytes of held() + piece now form whole blocks.
    // Header and index blocks among them are listed in `marks` when given. release() must follow
    // with the same piece.
    size_t walk(std::span<const uint8_t> piece, std::vector<TMark>* marks = nullptr);
    // Copies the first n bytes of held() + piece to `out` (room for n) and keeps the rest.
    void release(std::span<const uint8_t> piece, size_t n, uint8_t* out);
    // walk() and release() in one, for callers that want the bytes in an array.
    QByteArray feed(std::span<const uint8_t> piece, std::vector<TMark>* marks = nullptr);

    size_t held() const { return size_t(mHeld.size()); }
    bool hasHeader() const { return mHaveHeader; }

private:
    enum class eState : uint8_t
    {
        Scan,    // looking for a sync word
        AtBlock, // at the start of a block
        InBlock, // in a block of known size (held from its first byte)
    };
    enum class eBlock : uint8_t
    {
        Header,
        Index,
        ArchiveHeader,
        Record,
    };

    // Copies up to n bytes at the virtual position `at` of held + piece.
    size_t peek(std::span<const uint8_t> piece, size_t at, uint8_t* out, size_t n) const;
    bool sizeBlock(std::span<const uint8_t> piece, size_t at, size_t total);
    void takeHeader(std::span<const uint8_t> piece, size_t at);

    QByteArray mHeld;
    eState mState = eState::Scan;
    eBlock mBlock = eBlock::Record;
    size_t mBlockSize = 0;
    bool mHaveHeader = false;
    vrc3::eGeneration mGeneration = vrc3::eGeneration::Vrc3;
    vrc3::TChannelTypes mTypes{};
};
