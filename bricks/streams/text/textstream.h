#pragma once

#include "bricks/streams/base/clockedstream.h"

#include <QByteArray>

// The text stream brick: one text channel's records as encoded text ("ETxt"), each taken as it
// comes, timed by the chunk start and the latest video record's offset, with a text configuration
// whenever the channel's effective encoding changes.
class CVRC3StreamText : public CVRC3ClockedStream
{
public:
    struct TEncName
    {
        char name[32];
        uint32_t fourcc;
    };
    static const TEncName mEncNameToFcc[5];

    CVRC3StreamText();
    ~CVRC3StreamText() override;

    bool onData(const cMemBlock& block) override;
    bool OnHeader(const cMemBlock& header) override;
    void OnChunkCmd(const cMemBlock& request) override;
    void DoReset() override;

    // Its tags carry the channel too.
    void OnTag(const cMemBlock& tag) override;
    void OnDataBlock(const cMemBlock& record);
    bool OnStreamInfo(const STREAM_T& entry);
    void changeEncoding();

private:
    cHeaderBlock mHeader;
    QByteArray mArchiveEncoding;
    QByteArray mEncoding;
    QByteArray mAnnouncedEncoding;
    uint32_t mEncodingFcc = 0;
};
