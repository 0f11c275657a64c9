// The video stream brick: frame rates and the stream configuration, frame times, the channel's
// states, previews and the commands it passes on.
#include "tests/bricks/streams/streamfixture.h"
#include "bricks/streams/video/videostream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

using namespace streamtest;
using testarchive::filled;

namespace {

using Video = StreamFixture<CVRC3StreamVideo>;

// Milliseconds since the epoch. It is a whole number of seconds, so the same moment can also be
// given as 1'700'000'000 in the records that count seconds.
constexpr uint64_t T0 = 1'700'000'000'000;

// Replaces the descriptors of the standard header by cameras 0 to cameras - 1 and one sound
// channel, 16; the name and texts stay the standard ones. With cameras = 0 only the sound channel
// is left.
vrc3::TVrc3Header camerasHeader(int cameras, const QByteArray& options = "-width=704 -height=576 ")
{
    vrc3::TVrc3Header h = testarchive::standardHeader();
    h.descriptors.clear();
    for (int ch = 0; ch < cameras; ++ch)
        h.descriptors.append(
            {uint8_t(ch), vrc3::kStreamVideo, "H264", "Cam " + QByteArray::number(ch), options});
    h.descriptors.append({16, vrc3::kStreamSound, "ima1", "Sound", "-rate=8000 "});
    return h;
}

// Takes the last configuration if several came down and returns a copy, which stays valid after
// the blocks are gone. Callers must check for nullopt before they read it.
std::optional<TVideoStreamCfg> configOf(const std::vector<cMemBlock>& down)
{
    const auto cfg = ofKind(down, mk::kStreamConfig);
    if (cfg.empty())
        return std::nullopt;
    return *payloadOf<TVideoStreamCfg>(cfg.back());
}

// Frames per 3000 ms chunk by the number of cameras and the channel's options.
struct TRateCase
{
    int cameras;
    int channel;
    const char* options;
    float perChunk; // NaN: no rate
};
void PrintTo(const TRateCase& c, std::ostream* os)
{
    *os << c.cameras << "cameras_channel" << c.channel << "_" << c.options;
}

// Joins the brick fixture with the parameter interface, so that one TEST_P body can use both Make
// and Header and GetParam.
class FrameRates : public StreamFixture<CVRC3StreamVideo>, public ::testing::WithParamInterface<TRateCase>
{
};

TEST_P(FrameRates, ShareTheRecorderBudget)
{
    const TRateCase c = GetParam();
    Make(c.channel);
    Header(camerasHeader(c.cameras, c.options));
    const std::optional<TVideoStreamCfg> cfg = configOf(Down());
    ASSERT_TRUE(cfg);
    // NaN compares unequal even to itself, so the case without a rate needs its own check and must
    // not reach the comparison below.
    if (std::isnan(c.perChunk)) {
        EXPECT_TRUE(std::isnan(cfg->frameRate));
        return;
    }
    // The configuration gives frames per millisecond: 25 frames a second are 0.025, and times 3000
    // that makes the 75 of the first table row.
    EXPECT_FLOAT_EQ(cfg->frameRate * 3000.0f, c.perChunk);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameRates,
    ::testing::Values(TRateCase{1, 0, "", 75.0f}, TRateCase{2, 1, "", 37.5f},
                      TRateCase{3, 0, "", 37.5f}, TRateCase{3, 1, "", 18.75f},
                      TRateCase{3, 2, "", 18.75f}, TRateCase{4, 3, "", 18.75f},
                      TRateCase{8, 0, "", 9.375f}, TRateCase{2, 0, "-base_fps=5 ", 15.0f},
                      TRateCase{2, 0, "-base_fps=5 -fdiv=2 ", 8.0f}, TRateCase{3, 1, "-fdiv=2 ", 10.0f},
                      TRateCase{2, 0, "-base_fps=5 -fdiv=0 ", 15.0f},
                      TRateCase{2, 0, "-fdiv=1 ", 37.5f}, TRateCase{0, 16, "", NAN}));

TEST_F(Video, ConfigurationCarriesCodecSizeTextsAndNames)
{
    Make(1);
    // The mask stands between width and height, and no blank follows the last option, so neither
    // the order nor a closing blank may matter to the parsing.
    vrc3::TVrc3Header h = camerasHeader(2, "-width=704 -motion_mask=ffee00 -height=576");
    h.name = "Bus 7";
    // The header's texts count by position: the first must come out as the encoding and the second
    // as the time zone.
    h.texts[0].text = "utf8";
    h.texts[1].text = "UTC+3";
    Header(h);
    const std::optional<TVideoStreamCfg> cfg = configOf(Down());
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->cfgClass, mk::kVideoCfg);
    EXPECT_EQ(cfg->outputFormat, FOURCC("H264"));
    EXPECT_EQ(cfg->outputKind, mk::kCodedVideo);
    EXPECT_EQ(cfg->width, 704u);
    EXPECT_EQ(cfg->height, 576u);
    EXPECT_EQ(cfg->motionMask, QByteArray("ffee00"));
    // The mask grid follows from the picture size with cells of 32 by 32 pixels: 704 / 32 = 22
    // columns and 576 / 32 = 18 rows.
    EXPECT_EQ(cfg->maskColumns, 22u);
    EXPECT_EQ(cfg->maskRows, 18u);
    EXPECT_EQ(cfg->chunkDuration, 3000u);
    EXPECT_EQ(cfg->encoding, QByteArray("utf8"));
    EXPECT_EQ(cfg->timeZone, QByteArray("UTC+3"));
    EXPECT_EQ(cfg->channelName, QByteArray("Cam 1"));
    EXPECT_EQ(cfg->archiveName, QByteArray("Bus 7"));
}

TEST_F(Video, FramesAreTimedFromTheChunkStartAndCarryTheRecordFlags)
{
    Make(0);
    Header(camerasHeader(1));
    Request(T0);
    Chunk(T0, {recordBlock(mk::kVRC3Video, 0, filled(40, 1), 3, 4500, 2, 0x25),
               recordBlock(mk::kVRC3Video, 0, filled(30, 2), 3, 4500, 5, 0x03),
               recordBlock(mk::kVRC3Video, 1, filled(30, 3), 3, 100, 0)});
    const auto down = Down();
    const auto frames = ofKind(down, mk::kCodedVideo);
    // Three records went in, but the last belongs to channel 1, and this brick serves channel 0.
    ASSERT_EQ(frames.size(), 2u);
    const TVideoData a = *payloadOf<TVideoData>(frames[0]), b = *payloadOf<TVideoData>(frames[1]);
    EXPECT_EQ(a.time, T0 + 1500);
    EXPECT_EQ(a.frameType, 2u);
    // The header names 704 by 576, yet the coded frame itself has all ones in its size fields; the
    // real size is read from the stream configuration.
    EXPECT_EQ(a.width, 0xFFFFFFFFu);
    EXPECT_EQ(a.height, 0xFFFFFFFFu);
    EXPECT_EQ(a.bytesPerPixel, 0u);
    // Both values come from the record's flag byte: 0x25 is 0x20 + 5, giving flagBit 1 and value5
    // 5, while 0x03 further down has bit 0x20 clear and gives 0 and 3.
    EXPECT_EQ(a.value5, 5u);
    EXPECT_EQ(a.flagBit, 1u);
    EXPECT_EQ(extraBytes(frames[0], sizeof(TVideoData)), filled(40, 1));
    EXPECT_EQ(b.time, T0 + 4500);
    EXPECT_EQ(b.value5, 3u);
    EXPECT_EQ(b.flagBit, 0u);
    // The finish tag carries the chunk's bit rate and the stream's kind.
    const TStreamTag finish = *payloadOf<TStreamTag>(ofKind(down, mk::kTagFinish)[0]);
    // Bits per second over the 3 second chunk, in whole numbers: (40 + 30) * 8 / 3 = 186. The 30
    // bytes of channel 1 do not count.
    EXPECT_EQ(finish.rate, 70u * 8 / 3);
    EXPECT_EQ(finish.streamKind, 3u);
}

TEST_F(Video, SplitFrameIsOneFrameWithAllItsBytes)
{
    Make(0);
    Header(camerasHeader(1));
    Request(T0);
    // The number after the bytes is the piece class: 2 opens a frame, 0 continues it, 1 ends it,
    // and 3 is a frame in one piece. Only the opening piece is given a time here, and the joined
    // frame must keep it.
    Chunk(T0, {recordBlock(mk::kVRC3Video, 0, filled(100, 1), 2, 800, 1),
               recordBlock(mk::kVRC3Video, 0, filled(100, 2), 0),
               recordBlock(mk::kVRC3Video, 0, filled(9, 3), 1)});
    const auto frames = ofKind(Down(), mk::kCodedVideo);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(extraBytes(frames[0], sizeof(TVideoData)), filled(100, 1) + filled(100, 2) + filled(9, 3));
    EXPECT_EQ(payloadOf<TVideoData>(frames[0])->time, T0 + 800);
}

// A frame that arrives in many pieces reaches the decoder as one block with its bytes in order,
// followed by the decoder's padding, zero although the block's memory comes dirty from the pool.
TEST_F(Video, ManyPieceFrameIsJoinedIntoOneBlockEndingInZeroPadding)
{
    // Sizes run from 1 to 200 bytes, and every seventh piece from index 3 on is empty, which makes
    // 43 empty pieces among the 300.
    std::vector<int> many; // 300 pieces of odd sizes, some of them empty
    for (int i = 0; i < 300; ++i)
        many.push_back(i % 7 == 3 ? 0 : 1 + (i * 37) % 200);
    struct TCase
    {
        const char* name;
        uint32_t kind;
        std::vector<int> pieces; // record bytes of each piece, first to last
    };
    // The cases cover a single piece, the shortest split, pieces of 65535 bytes, the most a 16-bit
    // length can hold, and empty pieces in the middle and at the end. The last case sends the long
    // list through the preview path.
    const std::vector<TCase> cases{
        {"whole", mk::kVRC3Video, {5001}},
        {"first_and_last", mk::kVRC3Video, {1, 9}},
        {"many", mk::kVRC3Video, many},
        {"largest_pieces", mk::kVRC3Video, {65535, 65535, 65535, 13}},
        {"empty_middle_and_last_pieces", mk::kVRC3Video, {1, 0, 700, 0}},
        {"many_previews", mk::kVRC3Preview, many},
    };
    Make(0);
    Header(camerasHeader(1));
    uint64_t chunk = T0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray whole;
        std::vector<cMemBlock> pieces;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const QByteArray bytes = filled(c.pieces[i], int(i));
            // The class follows from the position alone, so an empty last piece still gets class 1
            // and has to end the frame although it adds no bytes.
            const uint8_t pieceClass = c.pieces.size() == 1 ? 3 : i == 0 ? 2 : i + 1 == c.pieces.size() ? 1 : 0;
            pieces.push_back(recordBlock(c.kind, 0, bytes, pieceClass, 40, 1));
            whole += bytes;
        }
        // Takes a block of exactly the frame's size plus padding, fills it with 0xA5 and gives it
        // back, so that the pool hands this same node to the joined frame. With another size the
        // node could differ and the padding check would prove little. The node's address is kept
        // for comparison only and is not read through after the release.
        cVideoFrameBlock dirty(nullptr, int(whole.size() + kCodedFramePadding));
        std::memset(dirty.GetWritableBytes(), 0xA5, dirty.GetSize());
        const cMemBlock::node* dirtyNode = dirty.GetNode();
        dirty.Release();

        Request(chunk);
        Chunk(chunk, pieces);
        // Each case gets the next chunk in time, as the brick and its header are shared by all the
        // cases.
        chunk += 3000;
        const auto down = Down();
        const auto frames = ofKind(down, c.kind == mk::kVRC3Video ? mk::kCodedVideo : mk::kCodedPreview);
        ASSERT_EQ(frames.size(), 1u);
        const cMemBlock& frame = frames[0];
        EXPECT_EQ(frame.GetNode(), dirtyNode) << "the frame is made in the pool's node of its size";
        EXPECT_EQ(extraBytes(frame, sizeof(TVideoData)), whole);
        // The padding lies behind GetSize, so it is not part of the payload compared above; a
        // decoder may read over the end of the data without meeting stray bytes.
        ASSERT_EQ(frame.GetTailSize(), kCodedFramePadding);
        const auto* tail = static_cast<const uint8_t*>(frame.GetData()) + frame.GetSize();
        EXPECT_EQ(std::count(tail, tail + kCodedFramePadding, 0), kCodedFramePadding);
        // The rate is compared for the video cases alone, where the joined bytes are the whole
        // content of the chunk.
        if (c.kind == mk::kVRC3Video)
            EXPECT_EQ(payloadOf<TStreamTag>(ofKind(down, mk::kTagFinish)[0])->rate, uint32_t(whole.size()) * 8 / 3);
    }
}

// Keeps the codes in the order of arrival, so a test can compare the sequence of states and not
// just their presence. Each notification block must carry a payload, as it is read unchecked.
std::vector<uint32_t> stateCodes(const std::vector<cMemBlock>& down)
{
    std::vector<uint32_t> codes;
    for (const cMemBlock& b : ofKind(down, mk::kNotifyMessage))
        codes.push_back(payloadOf<TNotifyMessage>(b)->code);
    return codes;
}

TEST_F(Video, StatesFollowHeaderChunksAndRecords)
{
    Make(0);
    Request(T0);
    auto down = Down();
    // The request comes before any header, so the channel has no description of its stream yet and
    // reports that it waits.
    EXPECT_EQ(stateCodes(down), (std::vector<uint32_t>{mk::kMsgWaitSync}));
    const TNotifyMessage wait = *payloadOf<TNotifyMessage>(ofKind(down, mk::kNotifyMessage)[0]);
    EXPECT_EQ(wait.msgClass, mk::kMsgWarning);
    EXPECT_EQ(wait.level, 3);
    EXPECT_EQ(wait.sender, FOURCC("Strm"));
    EXPECT_EQ(wait.title, QStringLiteral("No Header"));
    EXPECT_EQ(wait.text, QStringLiteral("Wait for stream sync"));

    // The header ends the waiting state. The request from the start of the test still stands, so
    // the first chunk needs no new one.
    Header(camerasHeader(1));
    EXPECT_EQ(stateCodes(Down()), (std::vector<uint32_t>{mk::kMsgClear}));

    // A chunk without records: the motion detector switched the camera off, announced before the tag.
    Chunk(T0);
    down = Down();
    EXPECT_EQ(kindsOf(down), (std::vector<uint32_t>{mk::kTagStart, mk::kNotifyMessage, mk::kTagFinish}));
    EXPECT_EQ(stateCodes(down), (std::vector<uint32_t>{mk::kMsgOffByDetector}));

    Request(T0 + 3000, TCmdRequestChunk::kNext);
    Chunk(T0 + 3000,
          {recordBlock(mk::kVRC3Video, 0, {}, 3), recordBlock(mk::kVRC3Video, 0, filled(5, 1), 3)});
    down = Down();
    // A record without bytes means a lost signal and gives no frame; the record with 5 bytes after
    // it clears the state. Two state messages therefore stand against one frame.
    EXPECT_EQ(stateCodes(down), (std::vector<uint32_t>{mk::kMsgSignalLost, mk::kMsgClear}));
    EXPECT_EQ(ofKind(down, mk::kCodedVideo).size(), 1u);

    // A passing clearing message re-announces the state.
    Notify(messageNotify(FOURCC("Read"), kReaderLevel, mk::kMsgClear, 0));
    // The first code, 0, belongs to the reader's message passing through; the second is the
    // channel's own state, sent again behind it so that the clearing does not hide it.
    EXPECT_EQ(stateCodes(Down()), (std::vector<uint32_t>{0, mk::kMsgClear}));
}

TEST_F(Video, ChannelDisabledBySetupSendsABareConfigurationAndNoFrames)
{
    // The header describes cameras 0 and 1 and sound 16, so channel 5 has no descriptor and counts
    // as switched off.
    Make(5);
    Header(camerasHeader(2));
    auto down = Down();
    EXPECT_EQ(stateCodes(down), (std::vector<uint32_t>{mk::kMsgOffBySetup}));
    const std::optional<TVideoStreamCfg> cfg = configOf(down);
    ASSERT_TRUE(cfg);
    // What belongs to the channel stays at its empty value; the archive's name and the chunk
    // duration do not depend on a descriptor and are still filled in.
    EXPECT_EQ(cfg->outputFormat, 0u);
    EXPECT_EQ(cfg->width, 0u);
    EXPECT_TRUE(std::isnan(cfg->frameRate));
    EXPECT_TRUE(cfg->encoding.isEmpty());
    EXPECT_TRUE(cfg->channelName.isEmpty());
    EXPECT_EQ(cfg->archiveName, QByteArray("test"));
    EXPECT_EQ(cfg->chunkDuration, 3000u);

    Request(T0);
    Chunk(T0, {recordBlock(mk::kVRC3Video, 5, filled(5, 1), 3)});
    down = Down();
    EXPECT_TRUE(ofKind(down, mk::kCodedVideo).empty());
    // The chunk's finish tag still comes, so whoever follows the tags sees the chunk end although
    // its frames were dropped.
    EXPECT_EQ(ofKind(down, mk::kTagFinish).size(), 1u);
    // It stays disabled: no state message, no frames for the next chunk either.
    Request(T0 + 3000, TCmdRequestChunk::kNext);
    Chunk(T0 + 3000, {recordBlock(mk::kVRC3Video, 5, filled(5, 2), 3)});
    down = Down();
    EXPECT_TRUE(stateCodes(down).empty());
    EXPECT_TRUE(ofKind(down, mk::kCodedVideo).empty());
}

TEST_F(Video, PreviewsAreSentAtOnceWithThePreviewTime)
{
    Make(0);
    IDX_T index;
    // The index counts whole seconds while frame times are in milliseconds. Neither a header nor a
    // request was sent before, and previews have to pass without them.
    index.time = 1'700'000'003;
    Data(cIndexBlock(&index, 0, mk::kVRC3IndexPreview));
    Data(recordBlock(mk::kVRC3Preview, 0, filled(20, 1), 3, 3100, 1));
    Data(recordBlock(mk::kVRC3Preview, 1, filled(20, 2), 3, 100, 1));
    const auto previews = ofKind(Down(), mk::kCodedPreview);
    ASSERT_EQ(previews.size(), 1u);
    // The record's offset of 3100 counts past the 3000 ms chunk length, so 100 remain and are
    // added to the index time, giving 1'700'000'003'100.
    EXPECT_EQ(payloadOf<TVideoData>(previews[0])->time, 1'700'000'003'000u + 100);
    EXPECT_EQ(extraBytes(previews[0], sizeof(TVideoData)), filled(20, 1));
}

// A preview request goes upstream unchanged, every time; the preview kinds of header, archive
// header and data blocks change nothing of the stream.
TEST_F(Video, PreviewRequestsGoUpstreamAndPreviewHeadersChangeNothing)
{
    Make(0);
    // Takes away whatever has come down so far, so that the check for an empty result below sees
    // only what the preview blocks cause.
    Down();
    const TCmdGetPreview preview{T0, T0 + 9000};
    const cPreviewRequestCmd request(&preview);
    Ctrl(request);
    Ctrl(request);
    const auto up = Up();
    ASSERT_EQ(kindsOf(up), (std::vector<uint32_t>{mk::kGetPreview, mk::kGetPreview}));
    EXPECT_EQ(payloadOf<TCmdGetPreview>(up[1])->from, T0);
    EXPECT_EQ(payloadOf<TCmdGetPreview>(up[1])->to, T0 + 9000);

    const HDR_T record = vrc3::headerRecord(camerasHeader(1));
    const ARCHIVE_T_HDR archive{0, 0, 1'700'000'000, 48};
    Data(cHeaderBlock(&record, 0, mk::kVRC3HeaderPreview));
    Data(cArchiveHeaderBlock(&archive, 0, mk::kVRC3ArchiveHeaderPreview));
    Data(recordBlock(mk::kVRC3DataPreview, 0, filled(5, 1), 3));
    EXPECT_TRUE(Down().empty());
    // The stream still waits for its own header.
    Header(camerasHeader(1));
    EXPECT_EQ(ofKind(Down(), mk::kStreamConfig).size(), 1u);
}

TEST_F(Video, ActivityAndCameraCommandsGoUpstream)
{
    Make(2);
    TCmdGetActivity get{100, 200, 12};
    const cMemBlock activity = cGetActivityCmd(&get);
    Ctrl(activity);
    // An identical activity request is not sent up a second time: the list below holds one,
    // whereas repeated preview requests all go up.
    Ctrl(activity);
    SPTZCommand ptz;
    Ctrl(cPtzCmd(&ptz));
    const auto up = Up();
    ASSERT_EQ(kindsOf(up), (std::vector<uint32_t>{mk::kVRC3ActivityRequest, mk::kPTZCommand}));
    // The command is turned into the archive's own request: the range and cell count are kept, and
    // the brick adds its channel, which the command does not have.
    const TVRC3ActivityRequest request = *payloadOf<TVRC3ActivityRequest>(up[0]);
    EXPECT_EQ(request.from, 100u);
    EXPECT_EQ(request.to, 200u);
    EXPECT_EQ(request.cells, 12);
    EXPECT_EQ(request.channel, 2u);

    // Gists are told apart by channel. The foreign one goes first, so a brick that merely took the
    // first gist would fail here.
    TActivityGist mine, other;
    mine.channel = 2;
    other.channel = 1;
    Notify(cNotifyBlock<TActivityGist>(&other));
    Notify(cNotifyBlock<TActivityGist>(&mine));
    const auto gists = ofKind(Down(), mk::kActivityGist);
    ASSERT_EQ(gists.size(), 1u);
    EXPECT_EQ(payloadOf<TActivityGist>(gists[0])->channel, 2u);
}

} // namespace
