// The index reader's read buffers: blocks one behind the other in memory with the file's bytes,
// read ahead only for the position that follows, and no bytes a sent block still shows are ever
// written again.
#include "bricks/readers/file/archivefile.h"
#include "bricks/readers/file/readarena.h"
#include "tests/support/testenv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kBlock = 1000;

uint8_t byteAt(uint64_t position)
{
    return uint8_t(position * 7 + position / 251);
}

class ReadArena : public testing::Test
{
protected:
    // A file of `size` bytes, each telling its position.
    void MakeFile(uint64_t size)
    {
        const QString path = ovtest::tempDir() + "/arena.vrc3";
        QByteArray bytes(qsizetype(size), '\0');
        for (uint64_t i = 0; i < size; ++i)
            bytes[qsizetype(i)] = char(byteAt(i));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        ASSERT_TRUE(mFile.Open(path));
    }

    static bool Shows(const cRawDataBlock& block, uint64_t position)
    {
        for (uint32_t i = 0; i < block.GetSize(); ++i)
            if (block.GetBytes()[i] != byteAt(position + i))
                return false;
        return true;
    }

    cArchiveFile mFile;
    cReadArena mArena{kBlock};
};

TEST_F(ReadArena, BlocksFollowEachOtherInMemoryWithTheFilesBytes)
{
    const uint64_t size = uint64_t(kBlock) * cReadArena::kBlocksPerBuffer * 3 + 123;
    MakeFile(size);
    uint64_t position = 0;
    cRawDataBlock previous;
    std::vector<uint32_t> sizes;
    for (;;) {
        const cRawDataBlock block = mArena.Next(mFile, position);
        if (block.GetSize() == 0)
            break;
        ASSERT_TRUE(Shows(block, position)) << position;
        EXPECT_EQ(block.GetType(), mk::kRawData);
        // Within one buffer each block starts where the one before ended.
        if ((position / kBlock) % cReadArena::kBlocksPerBuffer != 0) {
            EXPECT_EQ(block.GetBytes(), previous.GetBytes() + previous.GetSize()) << position;
        }
        sizes.push_back(block.GetSize());
        position += block.GetSize();
        previous = block;
    }
    EXPECT_EQ(position, size);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), 123u);
    EXPECT_EQ(sizes.size(), size_t(cReadArena::kBlocksPerBuffer) * 3 + 1);
    EXPECT_EQ(mArena.Next(mFile, size).GetSize(), 0u);
    EXPECT_EQ(mArena.Next(mFile, size + 5000).GetSize(), 0u);
}

TEST_F(ReadArena, AnotherPositionIsReadAfresh)
{
    MakeFile(uint64_t(kBlock) * 40);
    const cRawDataBlock first = mArena.Next(mFile, 0);
    // Bytes read ahead for position 1000 do not serve 5000, nor 17.
    for (const uint64_t at : {uint64_t(5000), uint64_t(17), uint64_t(1017)}) {
        const cRawDataBlock block = mArena.Next(mFile, at);
        EXPECT_EQ(block.GetSize(), kBlock);
        EXPECT_TRUE(Shows(block, at)) << at;
    }
    EXPECT_TRUE(Shows(first, 0));
}

TEST_F(ReadArena, BytesStillShownAreNeverOverwritten)
{
    const uint32_t blocks = cReadArena::kBlocksPerBuffer * 10;
    MakeFile(uint64_t(kBlock) * blocks);
    // Every buffer's first block is kept; the rest are dropped at once.
    std::vector<std::pair<cRawDataBlock, uint64_t>> kept;
    for (uint32_t i = 0; i < blocks; ++i) {
        const uint64_t position = uint64_t(i) * kBlock;
        cRawDataBlock block = mArena.Next(mFile, position);
        ASSERT_EQ(block.GetSize(), kBlock);
        if (i % cReadArena::kBlocksPerBuffer == 0)
            kept.emplace_back(std::move(block), position);
    }
    for (const auto& [block, position] : kept)
        EXPECT_TRUE(Shows(block, position)) << position;
}

TEST_F(ReadArena, AWriterGetsItsOwnCopy)
{
    MakeFile(uint64_t(kBlock) * 4);
    const cRawDataBlock a = mArena.Next(mFile, 0);
    const cRawDataBlock b = mArena.Next(mFile, kBlock);
    cRawDataBlock writer(a);
    writer.GetWritableBytes()[kBlock - 1] ^= 0xFF;
    EXPECT_TRUE(Shows(a, 0));
    EXPECT_TRUE(Shows(b, kBlock));
    EXPECT_NE(writer.GetBytes()[kBlock - 1], byteAt(kBlock - 1));
}

TEST_F(ReadArena, ABufferNothingShowsIsUsedAgain)
{
    MakeFile(uint64_t(kBlock) * cReadArena::kBlocksPerBuffer * 2);
    const uint8_t* first = nullptr;
    for (uint32_t i = 0; i < cReadArena::kBlocksPerBuffer; ++i) {
        const cRawDataBlock block = mArena.Next(mFile, uint64_t(i) * kBlock);
        if (i == 0)
            first = block.GetBytes();
    }
    // The buffer is full and nothing shows its bytes any more: reading starts over in it.
    const cRawDataBlock again = mArena.Next(mFile, uint64_t(kBlock) * cReadArena::kBlocksPerBuffer);
    EXPECT_EQ(again.GetBytes(), first);
    EXPECT_TRUE(Shows(again, uint64_t(kBlock) * cReadArena::kBlocksPerBuffer));
}

} // namespace
