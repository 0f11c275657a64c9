// Damaged archives walked as an indexing run walks them: the parser asks for bytes and gets the
// file in deliveries, each finished chunk is followed by the next chunk request, and the index
// keeps the chunks whose times fit. A damaged record length or chunk time may cost its own chunk,
// never another one.
#include "tests/bricks/parser/parserfixture.h"

#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/readers/file/vrc3indexer.h"
#include "tools/vrc3gen/archive.h"

#include <map>

namespace {

// One chunk as the walk delivered it: its index block's file offset and time, and the bytes of
// every data record parsed inside it.
struct TWalkedChunk
{
    uint64_t offset = 0;
    uint32_t time = 0;
    std::vector<QByteArray> records;
    bool operator==(const TWalkedChunk&) const = default;
};

struct TWalk
{
    std::map<uint64_t, TWalkedChunk> kept; // by offset: the chunks the index keeps
    bool finished = false;                 // the parser asked for bytes up to the end of the file
};

// The hand-driven parser of the other parser tests, used as a plain object.
class cWalkRig : public ParserFixture
{
public:
    void TestBody() override {}
    using ParserFixture::ChunkRequest;
    using ParserFixture::Down;
    using ParserFixture::EndOfFile;
    using ParserFixture::Feed;
    using ParserFixture::SetUp;
    using ParserFixture::Up;
};

class DamagedArchiveTest : public ::testing::Test
{
protected:
    // Runs the archive through a fresh parser as an indexing run does, `delivery` bytes at a time.
    static TWalk Walk(const QByteArray& archive, size_t delivery = 65535)
    {
        cWalkRig rig;
        rig.SetUp();
        cVrc3Indexer index;
        std::map<uint64_t, TWalkedChunk> walked;
        TWalkedChunk* current = nullptr;
        uint64_t tagOffset = 0;
        size_t sent = 0;
        bool eof = false;
        rig.ChunkRequest();
        for (int guard = 0; guard < 100000; ++guard) {
            bool moved = false;
            for (const cMemBlock& b : rig.Down()) {
                moved = true;
                const uint32_t kind = b.GetType();
                if (kind == mk::kParserTag) {
                    tagOffset = payloadOf<TParserTag>(b)->offset;
                    index.mRecordOffset = tagOffset;
                } else if (kind == mk::kVRC3Header) {
                    index.TakeHeader(*payloadOf<HDR_T>(b));
                } else if (kind == mk::kVRC3Index) {
                    const IDX_T& idx = *payloadOf<IDX_T>(b);
                    index.TakeIndex(idx);
                    current = &walked[tagOffset];
                    *current = TWalkedChunk{tagOffset, idx.time, {}};
                } else if (kind == mk::kStreamTag) {
                    if (payloadOf<TStreamTag>(b)->subKind == mk::kTagFinish) {
                        current = nullptr;
                        rig.ChunkRequest();
                    }
                } else if (const DATA_T* head = recordHead(b); head && kind != mk::kVRC3ArchiveHeader) {
                    index.TakeData(*head, {static_cast<const uint8_t*>(b.GetData()) + sizeof(DATA_T),
                                           b.GetSize() - sizeof(DATA_T)});
                    if (current)
                        current->records.push_back(extraBytes(b, 0));
                }
            }
            for (const cMemBlock& c : rig.Up()) {
                if (c.GetType() != mk::kDataRequest)
                    continue;
                moved = true;
                if (sent < size_t(archive.size())) {
                    const qsizetype n = qsizetype(std::min(delivery, size_t(archive.size()) - sent));
                    rig.Feed(archive.mid(qsizetype(sent), n));
                    sent += size_t(n);
                } else {
                    eof = true;
                    rig.EndOfFile();
                }
            }
            if (!moved)
                break;
        }
        index.FinishCurrentInMemory(uint64_t(archive.size()));
        TWalk out;
        out.finished = eof;
        if (index.EntryCount() == 1)
            for (const TIndexChunk& c : index.Entries()[0].chunks)
                if (auto it = walked.find(c.offset()); it != walked.end() && it->second.time == c.time)
                    out.kept[c.offset()] = it->second;
        return out;
    }

    static QByteArray Generated()
    {
        TGenSpec spec;
        spec.durationMs = 12000;
        spec.text = {{128, "Route 7, second %1"}};
        spec.sound = {TSoundSpec{}};
        spec.soundBlockMs = 500;
        spec.binary = {252};
        spec.gps = true;
        QByteArray out;
        QString error;
        EXPECT_TRUE(generateArchive(spec, out, error)) << error.toStdString();
        return out;
    }
};

// Where the record lengths and chunk times of an archive lie, with the offset of the index block
// of the chunk each belongs to.
struct TField
{
    size_t at;        // first byte
    size_t size;      // 2 for a record length, 4 for a chunk time
    uint64_t chunkAt; // offset of the chunk's index block
};

std::vector<TField> lengthAndTimeFields(const QByteArray& archive)
{
    std::vector<TField> out;
    vrc3::cVrc3StreamReader reader(byteView(archive));
    vrc3::cVrc3StreamReader::TItem item;
    uint64_t chunk = 0;
    while (reader.next(item)) {
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Index && !item.index.isEndMarker()) {
            chunk = item.offset;
            out.push_back({item.offset + 4, 4, chunk});
        } else if (item.kind == vrc3::cVrc3StreamReader::eItem::Record) {
            out.push_back({item.offset, 2, chunk});
        }
    }
    return out;
}

// The changes of one byte tried: each single bit flipped, the two extremes and one up and down.
std::vector<uint8_t> changesOf(uint8_t b)
{
    std::vector<uint8_t> out;
    for (int bit = 0; bit < 8; ++bit)
        out.push_back(uint8_t(b ^ (1 << bit)));
    for (const uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(b + 1), uint8_t(b - 1)})
        if (v != b && std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    return out;
}

TEST_F(DamagedArchiveTest, EverySingleByteChangeOfALengthOrTimeCostsAtMostItsOwnChunk)
{
    const QByteArray archive = Generated();
    const TWalk intact = Walk(archive);
    ASSERT_TRUE(intact.finished);
    ASSERT_EQ(intact.kept.size(), 4u);
    for (const auto& [offset, chunk] : intact.kept)
        ASSERT_FALSE(chunk.records.empty());

    const std::vector<TField> fields = lengthAndTimeFields(archive);
    ASSERT_GT(fields.size(), 40u);
    int failures = 0;
    for (const TField& f : fields) {
        for (size_t i = f.at; i < f.at + f.size; ++i) {
            for (const uint8_t v : changesOf(uint8_t(archive[qsizetype(i)]))) {
                if (failures >= 5)
                    break;
                QByteArray damaged = archive;
                damaged[qsizetype(i)] = char(v);
                const TWalk walk = Walk(damaged);
                EXPECT_TRUE(walk.finished) << "byte " << i << " := " << int(v);
                for (const auto& [offset, chunk] : intact.kept) {
                    if (offset == f.chunkAt)
                        continue;
                    const auto it = walk.kept.find(offset);
                    const bool same = it != walk.kept.end() && it->second == chunk;
                    EXPECT_TRUE(same) << "byte " << i << " := " << int(v) << " (a field of the chunk at "
                                      << f.chunkAt << ") lost or changed the chunk at " << offset;
                    failures += same ? 0 : 1;
                }
            }
        }
    }
}

TEST_F(DamagedArchiveTest, DeliveriesCutAnywhereGiveTheSameChunks)
{
    const QByteArray archive = Generated();
    const TWalk whole = Walk(archive);
    for (size_t delivery : {13u, 997u, 4096u}) {
        const TWalk cut = Walk(archive, delivery);
        EXPECT_TRUE(cut.finished) << delivery;
        EXPECT_EQ(cut.kept, whole.kept) << "deliveries of " << delivery << " bytes";
    }
}

} // namespace
