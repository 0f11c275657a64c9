#pragma once

#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"

#include <QByteArray>

// Appends a container stream to a byte array: the header first (it fixes the generation and
// each channel's type, which decide the video heads), then chunks of index blocks and records.
namespace vrc3 {

class cVrc3Writer
{
public:
    explicit cVrc3Writer(QByteArray& out) : mOut(out) {}
    // Continues a stream whose header was written elsewhere.
    cVrc3Writer(QByteArray& out, eGeneration generation, const TChannelTypes& types)
        : mOut(out), mGeneration(generation), mTypes(types)
    {
    }

    bool header(const TVrc3Header& header);
    bool index(uint32_t timeSeconds, uint32_t secondWord = 0, std::span<const uint8_t> items = {});
    void archiveHeader(const ARCHIVE_T_HDR& block);
    // One record, or pieces when the bytes exceed maxPiece; the channel's type comes from the header.
    int record(uint8_t channel, std::span<const uint8_t> bytes, uint8_t flags = 0, uint16_t timeOffset = 0,
               uint8_t frameType = 0, size_t maxPiece = kMaxRecordLength);
    void endMarker();

    eGeneration generation() const { return mGeneration; }
    const TChannelTypes& channelTypes() const { return mTypes; }
    QByteArray& out() { return mOut; }

private:
    QByteArray& mOut;
    eGeneration mGeneration = eGeneration::Vrc3;
    TChannelTypes mTypes{};
};

} // namespace vrc3
