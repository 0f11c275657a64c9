// The VRC3NetReader plug-in: which configurations it builds a brick for, and a reader it built
// serving the archive list of a simulated recorder.
#include "tests/bricks/readers/net/netfixture.h"

#include "bricks/readers/net/readermessages.h"

#include "platform/gantry/brickloader.h"
#include "tests/support/testenv.h"

using namespace netmsg;

namespace {

// Creates readers through the brick loader instead of the class itself. One test tries pairs of
// input and output kind and checks which give a brick; the other puts a loaded reader behind a
// probe source, answers its login request and waits for the archive list. SetUp sets the plug-in
// folder first, since both tests load from it.
class NetPlugin : public NetReaderFixture
{
protected:
    void SetUp() override
    {
        NetReaderFixture::SetUp();
        CBrickLoader::SetPluginFolder(ovtest::brickDir());
    }
    CBrick* load(uint32_t inKind, uint32_t outKind = FOURCC("RDat"))
    {
        // Building a brick is all that is checked with this address, so no recorder is started for
        // it.
        TBrickConfig c = config(inKind, "127.0.0.2:1", "admin:x");
        c.outKind = outKind;
        return CBrickLoader::CreateBrick(FOURCC("Read"), c);
    }
};

TEST_F(NetPlugin, BuildsTheArchiveAndCameraReadersOnly)
{
    // Kinds are matched exactly, letter case included: RDaT and KARN differ from accepted kinds in
    // case alone. The camera kind ends in a space to fill its four characters.
    const struct
    {
        uint32_t inKind, outKind;
        bool built;
    } cases[] = {
        {FOURCC("Karn"), FOURCC("RDat"), true},
        {FOURCC("Cam "), FOURCC("RDat"), true},
        {FOURCC("Karn"), FOURCC("RDaT"), false},
        {FOURCC("KARN"), FOURCC("RDat"), false},
    };
    for (const auto& c : cases) {
        CBrick* b = load(c.inKind, c.outKind);
        EXPECT_EQ(b != nullptr, c.built) << std::string(reinterpret_cast<const char*>(&c.inKind), 4);
        if (b) {
            EXPECT_EQ(b->GetSignature(), FOURCC("Read"));
            // This brick is held in a local variable and not in mReader, so the test destroys it
            // itself.
            destroyBrick(b);
        }
    }
    mThread->GetReceiver()->Flush(5000);
}

TEST_F(NetPlugin, AReaderItBuiltServesTheArchiveList)
{
    ASSERT_TRUE(startRecorder({}, 1));
    TBrickConfig c = config(FOURCC("Karn"), mRecorder.endpoint(), "admin:" + digest("secret"));
    // Kept in the fixture's mReader because the login hook below queues its answer there.
    mReader = CBrickLoader::CreateBrick(FOURCC("Read"), c);
    ASSERT_TRUE(mReader);
    TBrickConfig neighbours;
    neighbours.queue = mThread->GetReceiver();
    mSource = std::make_unique<CProbeBrick>().release();
    mSource->Create(neighbours);
    mSource->ConnectOwned(mReader);
    // The hook has to be in place before the list is asked for, as the reader needs a login to get
    // it. The answer returns the login from the request unchanged, and with it the configured
    // digest.
    mSource->SetHook([this](CProbeBrick&, const CProbeBrick::Arrival& a) {
        if (a.type != mk::kAuthorizationRequest)
            return;
        TKarn3AuthorizationRespond answer;
        answer.login = payloadOf<TKarn3AuthorizationRequest>(a.block)->login;
        mReader->enqueueControl(cLoginAnswerCmd(&answer));
    });
    const uint32_t unused = 0;
    send(cArchivesRequestCmd(&unused));
    ASSERT_TRUE(waitUntil([&] { return !sourceCommands(mk::kArchivesInfo).empty(); }));
    EXPECT_EQ(cArchivesInfoCmd(sourceCommands(mk::kArchivesInfo).front()).GetRecord()->count, 1u);
}

} // namespace
