// A stand-in "Pars" plug-in for the reader's indexing tests: it asks its reader for the whole
// file, one "datr" at a time, and when the end-of-file message comes it walks the bytes with the
// container library and sends what a parser sends downstream while indexing (parser tags, header,
// index and data blocks, chunk finish tags), then passes the message on.
#include "platform/diduda/brick.h"
#include "bricks/messages/catalogue/blocks.h"
#include "platform/diduda/brickentry.h"
#include "bricks/messages/container/container.h"

namespace {

// Pulls the file with one request in flight: the first chunk request asks for data, and the
// arrival of a raw block asks for the next. The end-of-file message ends this loop and triggers
// emitAll once.
class CFakeParser : public CBrick
{
public:
    bool onCtrl(const cMemBlock& block) override
    {
        // Later chunk requests are swallowed; passing them to askForData would put a second
        // request in flight.
        if (block.GetType() == mk::kVRC3ChunkRequest && !mStarted) {
            mStarted = true;
            askForData();
        }
        return true;
    }

    bool onData(const cMemBlock& block) override
    {
        if (block.GetType() != mk::kRawData)
            return true;
        mBytes.append(reinterpret_cast<const char*>(block.GetData()), qsizetype(block.GetSize()));
        askForData();
        return true;
    }

    bool onNotify(const cMemBlock& block) override
    {
        if (notifySubKind(block) == mk::kNotifyMessage) {
            const auto* msg = payloadOf<TNotifyMessage>(block);
            if (msg && msg->code == mk::kMsgEndOfFile && !mDone) {
                mDone = true;
                emitAll();
            }
        }
        // Passed on after emitAll, so a brick downstream receives the indexed blocks before it
        // hears of the end of the file.
        return CBrick::onNotify(block);
    }

private:
    void askForData()
    {
        const uint32_t unused = 0;
        SendCmd(cDataRequestCmd(&unused));
    }

    // Gives the offset of the item sent next, so it has to go out ahead of that item's block.
    void tag(uint64_t offset)
    {
        TParserTag t;
        t.offset = offset;
        SendData(cParserTagBlock(&t));
    }

    void streamTag(uint32_t subKind, uint64_t timeMs)
    {
        TStreamTag t;
        t.subKind = subKind;
        t.time = timeMs;
        SendData(cStreamTagBlock(&t));
    }

    // A chunk opens at an index block and is closed by the next index, a header, an end marker or
    // the end of the bytes. Its finish tag is placed 3 seconds after its start: time 100 gives
    // 100000 ms and 103000 ms. The widening to 64 bits comes before the multiplication, which
    // would overflow 32 bits from 4294968 seconds on.
    void emitAll()
    {
        const std::span<const uint8_t> bytes = byteView(mBytes);
        vrc3::cVrc3StreamReader reader(bytes);
        vrc3::cVrc3StreamReader::TItem item;
        bool open = false;
        uint32_t chunkTime = 0;
        while (reader.next(item)) {
            using eItem = vrc3::cVrc3StreamReader::eItem;
            switch (item.kind) {
            case eItem::Header: {
                if (open)
                    streamTag(mk::kTagFinish, (uint64_t(chunkTime) + 3) * 1000);
                open = false;
                tag(item.offset);
                const HDR_T header = vrc3::headerRecord(item.header);
                SendData(cHeaderBlock(&header));
                break;
            }
            case eItem::Index: {
                if (open)
                    streamTag(mk::kTagFinish, (uint64_t(chunkTime) + 3) * 1000);
                if (item.index.isEndMarker()) {
                    open = false;
                    break;
                }
                tag(item.offset);
                const IDX_T index = vrc3::indexRecord(item.index);
                SendData(cIndexBlock(index, item.index.items.data(),
                                                             uint32_t(item.index.items.size())));
                chunkTime = item.index.time;
                open = true;
                streamTag(mk::kTagStart, uint64_t(chunkTime) * 1000);
                break;
            }
            case eItem::Record: {
                const uint8_t piece = item.record.pieceClass();
                // Other pieces continue a record that was tagged at its first piece, so they get
                // no tag of their own.
                if (piece == vrc3::kPieceFirst || piece == vrc3::kPieceWhole)
                    tag(item.offset);
                const uint32_t kind = vrc3::dataKindForType(reader.channelTypes()[item.record.head.channel]);
                // The record's first four bytes travel as `head`, so the payload starts 4 bytes
                // later and is 4 shorter: an item of 104 bytes carries 100.
                SendData(cDataBlock(item.record.head, bytes.data() + item.offset + 4,
                                                             uint32_t(item.size - 4), kind));
                break;
            }
            default:
                break;
            }
        }
        if (open)
            streamTag(mk::kTagFinish, (uint64_t(chunkTime) + 3) * 1000);
    }

    QByteArray mBytes;
    bool mStarted = false;
    bool mDone = false;
};

} // namespace

// Accepts either of two input formats, but just raw data in and the mixed format and kind out;
// other configurations get null.
OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config)
{
    if ((config->inFormat != mk::kFormatVrc3 && config->inFormat != mk::kFormatVrc1) ||
        config->inKind != mk::kRawData || config->outFormat != mk::kFormatMany ||
        config->outKind != mk::kKindMany)
        return nullptr;
    return createBrickOf<CFakeParser>(*config);
}
