#pragma once

#include "bricks/streams/base/stream.h"

#include <QByteArray>

// The channel's health as the video stream brick announces it.
enum TStreamState : int32_t
{
    kStateInitial = 0,
    kStateNoHeader = 1,
    kStateDisabledBySetup = 2,
    kStateNormal = 3,
    kStateDisabledByDetector = 4,
    kStateSignalLost = 5,
};

// The video stream brick: one video channel's assembled records as compressed frames ("SCDV"),
// released chunk by chunk, its preview records as preview frames ("CPrv") sent at once, the
// stream configuration for the decoder and the engine, and the channel's state. A frame's pieces
// are joined straight into its frame block, which ends in the decoder's zero padding.
class CVRC3StreamVideo : public CVRC3Stream
{
public:
    CVRC3StreamVideo();
    ~CVRC3StreamVideo() override;

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void OnChunkCmd(const cMemBlock& request) override;
    bool OnHeader(const cMemBlock& header) override;
    void ProcessActivityHist(const cMemBlock& gist) override;

    void OnTag(const cMemBlock& tag);
    // A complete video or preview record, as it arrived.
    void OnVideo(const cRecordPieces& record);
    void OnPreview(const cRecordPieces& record);
    void FillFrameInfo(const DATA_T_VIDEO& head, TVideoData& info) const;
    void SendConfiguration(const STREAM_T& entry);
    void SendStateNotificationMessage();
    void OnChangeState(TStreamState from, TStreamState to);
    void CheckStateOnHeader(const STREAM_T& entry);
    void CheckStateOnTag(uint32_t subKind);
    void CheckStateOnData(const DATA_T_VIDEO& head);

private:
    uint32_t mShareCount = 0;
    float mFrameRate = 0;
    float mBaseRate = 0;
    uint64_t mChunkTime = 0;
    uint64_t mPreviewTime = 0;
    int32_t mFrameWidth = -1;
    int32_t mFrameHeight = -1;
    QByteArray mSourceName;
    TStreamState mState = kStateInitial;
    uint32_t mFramesInChunk = 0;
    uint32_t mBytesInChunk = 0;
    cHeaderBlock mHeader;
};
