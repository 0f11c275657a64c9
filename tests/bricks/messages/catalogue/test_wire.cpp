// The byte forms of the fixed-layout records: every field in order, little-endian, no padding,
// and reading never goes past the bytes it is given.
#include "bricks/messages/catalogue/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

template <class T, size_t N> struct Rec
{
    using type = T;
    static constexpr size_t size = N;
};

template <class R> class WireRecordTest : public ::testing::Test
{
};

using Records = ::testing::Types<
    Rec<IDX_T, 9>, Rec<ARCHIVE_T_HDR, 16>, Rec<DATA_T, 4>, Rec<DATA_T_VIDEO, 8>, Rec<TParserTag, 8>,
    Rec<TStreamTag, 32>, Rec<TVideoData, 56>, Rec<TSoundData, 32>, Rec<TEncodedText, 24>,
    Rec<TRawBinaryData, 16>, Rec<TCmdRequestChunk, 12>, Rec<TVRC3ChunkInfo, 18>, Rec<TCmdPlay, 13>,
    Rec<TVRC3Play, 21>, Rec<TCmdGetActivity, 20>, Rec<TVRC3ActivityRequest, 24>, Rec<TCmdGetPreview, 16>,
    Rec<TChannelOn, 4>, Rec<TArchiveEntry, 56>, Rec<SPTZCommand, 12>, Rec<TNSRawData, 4>, Rec<TNSBase, 4>,
    Rec<TNSErrorCode, 8>, Rec<TNotifyBase, 4>, Rec<TVRC3ResetNotify, 25>, Rec<TVRC3ChunkRequestNotify, 22>,
    Rec<TVRC3ChunkFinished, 22>, Rec<TActivityGist, 28>, Rec<TReadyNotification, 17>,
    Rec<TBinaryStreamCfg, 24>, Rec<TSoundStreamCfg, 36>, Rec<TVRC3SafeModeOn, 4>, Rec<TVRC3SafeModeOff, 4>>;
TYPED_TEST_SUITE(WireRecordTest, Records);

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(i * 37 + 11);
    return p;
}

// On this little-endian machine a packed record's memory is its byte form, so a record loaded
// with a pattern must encode to that very pattern: this pins the field order of every record.
TYPED_TEST(WireRecordTest, EncodesAsItsPackedLayoutAndDecodesBack)
{
    using T = typename TypeParam::type;
    ASSERT_EQ(sizeof(T), TypeParam::size);
    ASSERT_EQ(wireSize<T>(), TypeParam::size);

    const std::vector<uint8_t> p = pattern(sizeof(T));
    T rec;
    std::memcpy(static_cast<void*>(&rec), p.data(), p.size());

    const QByteArray bytes = encoded(rec);
    ASSERT_EQ(size_t(bytes.size()), p.size());
    EXPECT_EQ(0, std::memcmp(bytes.constData(), p.data(), p.size()));

    auto back = decoded<T>(p);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(0, std::memcmp(static_cast<const void*>(&*back), p.data(), p.size()));
}

TYPED_TEST(WireRecordTest, ShortInputFailsAndLeavesTheRecord)
{
    using T = typename TypeParam::type;
    const std::vector<uint8_t> p = pattern(sizeof(T) - 1);
    cByteReader r(p);
    T rec{};
    const T before{};
    EXPECT_FALSE(decode(r, rec));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.pos(), 0u);
    EXPECT_EQ(0, std::memcmp(static_cast<const void*>(&rec), static_cast<const void*>(&before), sizeof(T)));
}

TEST(ByteReader, TextMustEndWithinItsLimit)
{
    const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd'};
    cByteReader r(bytes);
    EXPECT_EQ(r.text(3), QByteArray("ab"));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.text(), QByteArray()); // "cd" has no NUL before the end
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0); // a failed reader stays failed
}

TEST(ByteReader, LimitShorterThanTheTextFails)
{
    const uint8_t bytes[] = {'a', 'b', 'c', 0};
    cByteReader r(bytes);
    EXPECT_EQ(r.text(3), QByteArray());
    EXPECT_FALSE(r.ok());
}

TEST(ByteWriter, LittleEndianAndTexts)
{
    QByteArray out;
    cByteWriter w(out);
    w.u16(0x0102);
    w.u32(0xB505B5B5u);
    w.text(QByteArray("ab\0cd", 5)); // written up to its first NUL
    w.text({});
    EXPECT_EQ(out, QByteArray("\x02\x01\xB5\xB5\x05\xB5"
                              "ab\0\0",
                              10));
}

} // namespace
