// The plug-in builds its parser only for its own configuration words.
#include "platform/diduda/brick.h"
#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "platform/diduda/fourcc.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the four words put into the configuration, and whether the loader is
// expected to return a brick for them.
struct TWordsCase
{
    uint32_t inFormat, inKind, outFormat, outKind;
    bool accepted;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case shows its words
// as text, not as raw bytes.
void PrintTo(const TWordsCase& c, std::ostream* os)
{
    *os << fourccText(c.inFormat) << "/" << fourccText(c.inKind) << "->" << fourccText(c.outFormat) << "/"
        << fourccText(c.outKind);
}

class ParserPlugin : public ::testing::TestWithParam<TWordsCase>
{
};

TEST_P(ParserPlugin, AcceptsOnlyItsWords)
{
    const TWordsCase c = GetParam();
    // Fields not set below keep their defaults, so rows differ in these four words alone.
    TBrickConfig config;
    config.inFormat = c.inFormat;
    config.inKind = c.inKind;
    config.outFormat = c.outFormat;
    config.outKind = c.outKind;
    CBrickLoader::SetPluginFolder(ovtest::brickDir());
    CBrick* brick = CBrickLoader::CreateBrick(FOURCC("Pars"), config);
    EXPECT_EQ(brick != nullptr, c.accepted);
    // A refused configuration gives a null pointer, which leaves nothing to inspect or destroy.
    if (brick) {
        EXPECT_EQ(brick->GetSignature(), FOURCC("Pars"));
        destroyBrick(brick);
        cWorkerThread::DefaultReceiver()->Flush(10000);
    }
}

// Each refused row differs from the first in one word: the third by the case of "Many", the fourth
// by its input format.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserPlugin,
    ::testing::Values(TWordsCase{FOURCC("vrc3"), FOURCC("RDat"), FOURCC("many"), FOURCC("Many"), true},
                      TWordsCase{FOURCC("vrc1"), FOURCC("RDat"), FOURCC("many"), FOURCC("Many"), true},
                      TWordsCase{FOURCC("vrc3"), FOURCC("RDat"), FOURCC("many"), FOURCC("many"), false},
                      TWordsCase{FOURCC("mjpe"), FOURCC("RDat"), FOURCC("many"), FOURCC("Many"), false}));

} // namespace
