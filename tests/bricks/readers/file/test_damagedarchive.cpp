// brickdump listing and playing archives with one damaged field: an end marker, a chunk time of
// 0, of all ones or out of order, a record length too large by a little or by far. Each lists
// with exit 0, and every chunk but the damaged one plays exactly as in the intact archive.
#include "tests/bricks/readers/file/readerfixture.h"

#include "bricks/messages/container/streamreader.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

// No start time is passed to the generator, so this has to equal the one it uses by itself; the
// expected range and the filtered time window both build on it.
constexpr uint64_t kStartMs = 1700000000ull * 1000;
constexpr int kChunks = 9;

// The record lengths and chunk times of an archive: for each chunk, the offset of its time and
// the offsets of its records' lengths.
struct TLayout
{
    std::vector<size_t> times;
    std::vector<std::vector<size_t>> lengths;
};

// Offsets are taken from the intact bytes, before any damage. The damages overwrite in place and
// shift nothing, so the offsets stay valid while one is applied.
TLayout layoutOf(const QByteArray& archive)
{
    TLayout out;
    vrc3::cVrc3StreamReader reader(byteView(archive));
    vrc3::cVrc3StreamReader::TItem item;
    while (reader.next(item)) {
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Index && !item.index.isEndMarker()) {
            // The time follows the index block's 4-byte sync word. End markers are index blocks
            // too and are skipped, so entry n belongs to chunk n.
            out.times.push_back(item.offset + 4);
            out.lengths.emplace_back();
        } else if (item.kind == vrc3::cVrc3StreamReader::eItem::Record && !out.lengths.empty()) {
            out.lengths.back().push_back(item.offset);
        }
    }
    return out;
}

void putU32(QByteArray& bytes, size_t at, uint32_t v)
{
    // Lowest byte first, as the archive stores numbers: 1700000013 is 0x6553F10D and is written 0d
    // f1 53 65.
    for (int i = 0; i < 4; ++i)
        bytes[qsizetype(at) + i] = char(v >> (8 * i));
}

void putU16(QByteArray& bytes, size_t at, uint16_t v)
{
    bytes[qsizetype(at)] = char(v);
    bytes[qsizetype(at) + 1] = char(v >> 8);
}

struct TDamage
{
    const char* name;
    int chunk; // the chunk the damage lies in, -1 for none
    std::function<void(QByteArray&, const TLayout&)> apply;
    bool endMarker = false;
    // Changes the expected list range only when the chunk is the first or the last; dropping one
    // in the middle leaves both bounds alone.
    bool dropsChunk = false; // the index leaves the chunk out
};

// GoogleTest finds this by argument lookup and shows the case's name in place of the struct's raw
// bytes.
void PrintTo(const TDamage& d, std::ostream* os)
{
    *os << d.name;
}

// The lines of a play outside the damaged chunk's three seconds.
QStringList linesOutside(const QString& out, int chunk)
{
    const QRegularExpression time(" t=(\\d+)");
    QStringList kept;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const auto m = time.match(line);
        // A line without a time counts as 0, which lies before every chunk, so it is kept and
        // compared as well.
        const uint64_t t = m.hasMatch() ? m.captured(1).toULongLong() : 0;
        // The window includes its start and excludes its end: for chunk 4 it runs from
        // 1700000012000 up to, not including, 1700000015000. With chunk -1 nothing is filtered.
        if (chunk >= 0 && t >= kStartMs + uint64_t(chunk) * 3000 && t < kStartMs + uint64_t(chunk + 1) * 3000)
            continue;
        kept << line;
    }
    return kept;
}

class DamagedArchive : public ::testing::TestWithParam<TDamage>
{
protected:
    // Shared by the intact and the damaged archives: their plays can be compared only because both
    // come from the same arguments.
    static QStringList generator()
    {
        return {"--text", "128:t%1", "--duration", QString::number(kChunks * 3000)};
    }

    // The play of the intact archive, made once.
    static const QString& intactPlay()
    {
        static const QString out = [] {
            const QString dir = ovtest::tempDir() + "/intact";
            QDir().mkpath(dir);
            const QString path = dir + "/intact.vrc3";
            EXPECT_TRUE(fixture::generate(path, generator()));
            return QString::fromUtf8(
                ovtest::run("brickdump", {"--bricks", ovtest::brickDir(), path}, 60000).out);
        }();
        return out;
    }
};

TEST_P(DamagedArchive, ListsAndPlaysEveryOtherChunkAsTheIntactArchive)
{
    const TDamage& d = GetParam();
    // A folder per case keeps the cache files left beside one archive away from the others. The
    // hash gives a folder name without the spaces and apostrophes of the case names.
    const QString dir = ovtest::tempDir() + "/damaged-" + QString::number(qHash(QString(d.name)));
    QDir().mkpath(dir);
    const QStringList gen = generator();
    const QString path = dir + "/damaged.vrc3";
    ASSERT_TRUE(fixture::generate(path, d.endMarker ? gen + QStringList{"--end-marker"} : gen));
    QByteArray bytes = fixture::readAll(path);
    const TLayout layout = layoutOf(bytes);
    // The damages index into the layout by fixed chunk numbers, so a wrong chunk count must end
    // the test before one is applied.
    ASSERT_EQ(layout.times.size(), size_t(kChunks));
    // The end marker case has no function, and calling an empty `std::function` would throw.
    if (d.apply)
        d.apply(bytes, layout);
    ASSERT_TRUE(fixture::writeAll(path, bytes));

    const auto list = ovtest::run("brickdump", {"--bricks", ovtest::brickDir(), "--list", path}, 60000);
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The listed range ends at the start of the last chunk, not at its end: 1700000000000 + 8 *
    // 3000 = 1700000024000. If chunk 0 is dropped, the range begins at 1700000003000.
    const uint64_t last = kStartMs + (kChunks - 1) * 3000;
    const uint64_t first = d.dropsChunk && d.chunk == 0 ? kStartMs + 3000 : kStartMs;
    const uint64_t end = d.dropsChunk && d.chunk == kChunks - 1 ? last - 3000 : last;
    EXPECT_TRUE(QString::fromUtf8(list.out).contains(QStringLiteral("range %1 %2").arg(first).arg(end)))
        << list.out.toStdString();

    const auto play = ovtest::run("brickdump", {"--bricks", ovtest::brickDir(), path}, 60000);
    ASSERT_EQ(play.exitCode, 0) << play.err.toStdString();
    const QStringList played = linesOutside(QString::fromUtf8(play.out), d.chunk);
    EXPECT_EQ(played.join('\n').toStdString(), linesOutside(intactPlay(), d.chunk).join('\n').toStdString());
    // Three texts per chunk: 27 lines with no damaged chunk, 24 with one left out. This also keeps
    // two equally empty plays from passing as equal.
    EXPECT_EQ(played.filter(QRegularExpression("^ETxt")).size(), (kChunks - (d.chunk >= 0 ? 1 : 0)) * 3);
}

// Times are set against neighbours 3 seconds apart: chunk 3 moves to second 13, just past chunk 4
// at 12, and chunk 0 to 5, past chunk 1 at 3. In both cases the moved chunk is the one to go.
// Damaged record lengths leave their chunk in the index, so those rows keep the full range.
const TDamage kDamages[] = {
    {"an end marker after the last chunk", -1, nullptr, true},
    {"a chunk time of 0 in the middle", 4, [](QByteArray& b, const TLayout& l) { putU32(b, l.times[4], 0); },
     false, true},
    {"a chunk time of all ones in the second chunk", 1,
     [](QByteArray& b, const TLayout& l) { putU32(b, l.times[1], 0xFFFFFFFF); }, false, true},
    {"a chunk time before the chunk before it", 5,
     [](QByteArray& b, const TLayout& l) { putU32(b, l.times[5], 1700000000 - 100); }, false, true},
    {"a chunk time a little after the next one", 3,
     [](QByteArray& b, const TLayout& l) { putU32(b, l.times[3], 1700000000 + 3 * 4 + 1); }, false, true},
    {"the first chunk's time after the second one's", 0,
     [](QByteArray& b, const TLayout& l) { putU32(b, l.times[0], 1700000000 + 5); }, false, true},
    {"one bit of a record length's high byte", 0,
     [](QByteArray& b, const TLayout& l) { b[qsizetype(l.lengths[0][2]) + 1] ^= 0x01; }},
    {"a record length a little too large", 2,
     [](QByteArray& b, const TLayout& l) { putU16(b, l.lengths[2][2], 7); }},
    {"a record length of 0xFFFF", 6,
     [](QByteArray& b, const TLayout& l) { putU16(b, l.lengths[6][0], 0xFFFF); }},
    {"a record length of 0", 7, [](QByteArray& b, const TLayout& l) { putU16(b, l.lengths[7][1], 0); }},
};

INSTANTIATE_TEST_SUITE_P(Table, DamagedArchive, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<TDamage>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             // GoogleTest takes only letters, digits and underscores in these
                             // names and needs them unique, so two rows must differ in more than
                             // punctuation.
                             name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
                             return name.toStdString();
                         });

} // namespace
