// The entries loaded from cache files that later readers in the process take: found only under
// the stamp they were kept with, and bounded in number and bytes.
#include "bricks/readers/file/loadedentries.h"

#include <gtest/gtest.h>

namespace {

TIndexEntry entryOf(const QString& name, qsizetype chunks)
{
    TIndexEntry e;
    e.fileName = name;
    e.chunks.resize(chunks);
    e.start = 100;
    return e;
}

loadedentries::TStamp stamp(int64_t size)
{
    loadedentries::TStamp s;
    s.archive.present = true;
    s.archive.size = size;
    return s;
}

TEST(LoadedEntries, FoundOnlyUnderTheirStamp)
{
    loadedentries::clear();
    loadedentries::keep("a", stamp(10), entryOf("a", 3));
    ASSERT_TRUE(loadedentries::find("a", stamp(10)).has_value());
    EXPECT_EQ(loadedentries::find("a", stamp(10))->chunks.size(), 3);
    EXPECT_FALSE(loadedentries::find("a", stamp(11)).has_value());
    EXPECT_FALSE(loadedentries::find("b", stamp(10)).has_value());
    // A file that is not there is never kept.
    loadedentries::keep("gone", loadedentries::TStamp{}, entryOf("gone", 3));
    EXPECT_FALSE(loadedentries::find("gone", loadedentries::TStamp{}).has_value());
    loadedentries::clear();
    EXPECT_FALSE(loadedentries::find("a", stamp(10)).has_value());
}

TEST(LoadedEntries, TheOldestGoFirstOnceTheBytesRunOver)
{
    loadedentries::clear();
    // Eight entries of an eighth of the budget fit about; the ninth and tenth push out the oldest.
    const qsizetype chunks = qsizetype(loadedentries::kMaxBytes / 9 / int64_t(sizeof(TIndexChunk)));
    for (int i = 0; i < 10; ++i)
        loadedentries::keep(QString::number(i), stamp(i), entryOf(QString::number(i), chunks));
    EXPECT_FALSE(loadedentries::find("0", stamp(0)).has_value());
    EXPECT_TRUE(loadedentries::find("9", stamp(9)).has_value());
    EXPECT_TRUE(loadedentries::find("5", stamp(5)).has_value());

    // Kept again, an entry counts once.
    for (int i = 0; i < 20; ++i)
        loadedentries::keep("9", stamp(9), entryOf("9", chunks));
    EXPECT_TRUE(loadedentries::find("5", stamp(5)).has_value());

    // One entry over a quarter of the budget is not kept at all.
    const qsizetype huge = qsizetype(loadedentries::kMaxBytes / 3 / int64_t(sizeof(TIndexChunk)));
    loadedentries::keep("huge", stamp(1), entryOf("huge", huge));
    EXPECT_FALSE(loadedentries::find("huge", stamp(1)).has_value());
    EXPECT_TRUE(loadedentries::find("9", stamp(9)).has_value());
    loadedentries::clear();
}

TEST(LoadedEntries, TheOldestGoFirstOnceTheCountRunsOver)
{
    loadedentries::clear();
    for (qsizetype i = 0; i <= loadedentries::kMaxEntries; ++i)
        loadedentries::keep(QString::number(i), stamp(1), entryOf(QString::number(i), 1));
    EXPECT_FALSE(loadedentries::find("0", stamp(1)).has_value());
    EXPECT_TRUE(loadedentries::find("1", stamp(1)).has_value());
    EXPECT_TRUE(loadedentries::find(QString::number(loadedentries::kMaxEntries), stamp(1)).has_value());
    loadedentries::clear();
}

} // namespace
