// Where each answer of the recorder ends, its caps, and the login answers.
#include "bricks/readers/net/answerframing.h"

#include "bricks/messages/catalogue/bytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

using namespace netproto;
using eStatus = TFrame::eStatus;

namespace {

// Checks how the length of an answer is found from its bytes, and how a login answer is told from
// noise. u32s(), activity() and events() build answers, correct or with a chosen fault, and
// cAnswerFramer is asked for a status and a size: first once per table row, then for the growing
// prefixes of a single answer. checkLogin() is tried with a table of its own.
QByteArray u32s(std::initializer_list<uint32_t> words)
{
    QByteArray out;
    cByteWriter w(out);
    for (uint32_t v : words)
        w.u32(v);
    return out;
}

// The head is 8 bytes (tag 4, version 1, count 2, one zero byte), followed by n zero cells: 22
// cells make 30 bytes. The defaults give a valid answer; a test overrides tag or version to spoil
// that one field.
QByteArray activity(uint16_t n, uint32_t tag = kActivityTag, uint8_t version = 1)
{
    QByteArray out;
    cByteWriter w(out);
    w.u32(tag);
    w.u8(version);
    w.u16(n);
    w.u8(0);
    w.zeros(n);
    return out;
}

// A group takes 8 bytes of head plus its content, and the block adds 12 bytes around the groups.
// The first word of a group is 7 here, and the answer must still be framed by the size word after
// it.
QByteArray events(const QList<QByteArray>& groups, uint32_t head = kEventsHead)
{
    QByteArray out;
    cByteWriter w(out);
    w.u32(head);
    w.u32(uint32_t(groups.size()));
    for (const QByteArray& g : groups) {
        w.u32(7);
        w.u32(uint32_t(g.size()));
        w.bytes(g);
    }
    w.u32(kEventsTail);
    return out;
}

// The size is compared for NeedMore too, where it is the length known to be needed so far: "10"
// without a line feed gives 3, one byte more than there is. Rows with Unframeable carry a 0 that
// is not looked at.
struct TFrameCase
{
    const char* what;
    eRequest kind;
    QByteArray bytes;
    eStatus status;
    uint64_t size; // the answer's length when complete
};

TEST(AnswerFraming, EachKindAndItsCap)
{
    // Count 2 and two items of four words: 4 + 2 x 16 = 36 bytes. Cut to 20 bytes the list still
    // reports 36, because the count alone settles the length.
    const QByteArray list2 = u32s({2, 1, 100, 200, 1, 2, 300, 400, 3});
    // The first word of a start/stop answer counts the bytes after it, so 8 gives 12 and the 99
    // behind is not part of the answer. An activity answer cut to 7 bytes already contains its
    // count, so 30 is known before the head is whole. A line feed behind 70 digits does not save a
    // state line, since 64 bytes without one are already too many.
    const TFrameCase cases[] = {
        {"start/stop waits for its length", eRequest::StartStop, u32s({8, 1}), eStatus::NeedMore, 12},
        {"start/stop complete", eRequest::StartStop, u32s({8, 1, 2, 99}), eStatus::Complete, 12},
        {"start/stop over its cap", eRequest::StartStop, u32s({0xFFFFFFFF}), eStatus::Unframeable, 0},
        {"file list of two", eRequest::FileList, list2, eStatus::Complete, 36},
        {"file list cut short", eRequest::FileList, list2.left(20), eStatus::NeedMore, 36},
        {"empty file list", eRequest::FileList, u32s({0}), eStatus::Complete, 4},
        {"file list over its cap", eRequest::FileList, u32s({0xFFFFFFFF}), eStatus::Unframeable, 0},
        {"state at its first line feed, whatever follows", eRequest::IndexState, "100\nGARBAGE",
         eStatus::Complete, 4},
        {"state without line feed waits", eRequest::IndexState, "10", eStatus::NeedMore, 3},
        {"state line over its cap", eRequest::IndexState, QByteArray(64, '9'), eStatus::Unframeable, 0},
        {"state line feed past the cap", eRequest::IndexState, QByteArray(70, '9') + "\n",
         eStatus::Unframeable, 0},
        {"activity of 22 cells", eRequest::Activity, activity(22), eStatus::Complete, 30},
        {"activity head alone waits", eRequest::Activity, activity(22).left(7), eStatus::NeedMore, 30},
        {"activity with a wrong tag", eRequest::Activity, activity(3, 0x12345678), eStatus::Unframeable, 0},
        {"activity with a wrong version", eRequest::Activity, activity(3, kActivityTag, 2),
         eStatus::Unframeable, 0},
        {"events of no group: 12 bytes", eRequest::Events, events({}), eStatus::Complete, 12},
        {"events of two groups", eRequest::Events, events({"abc", "de"}), eStatus::Complete, 8 + 11 + 10 + 4},
        {"events waiting for the tail", eRequest::Events, events({"abc"}).chopped(2), eStatus::NeedMore, 23},
        {"events with a wrong head", eRequest::Events, events({}, 0xE5E5E505), eStatus::Unframeable, 0},
        {"events over the group cap", eRequest::Events, u32s({kEventsHead, 0xFFFFFFFF, 0}),
         eStatus::Unframeable, 0},
        {"events over the size cap", eRequest::Events, u32s({kEventsHead, 1, 0, 0xFFFFFFF0}),
         eStatus::Unframeable, 0},
        {"safe mode answer", eRequest::SafeModeOn, "OK\r\n!", eStatus::Complete, 4},
        {"archive bytes: every piece", eRequest::ChunkAtTime, "xyz", eStatus::Complete, 3},
    };
    for (const TFrameCase& c : cases) {
        // A framer carries its walk from call to call, so a fresh one keeps the rows independent
        // of each other.
        cAnswerFramer framer;
        const TFrame f = framer.frame(c.kind, byteView(c.bytes));
        EXPECT_EQ(f.status, c.status) << c.what;
        // An answer that cannot be framed has no size to check; it must carry an error text
        // instead.
        if (f.status != eStatus::Unframeable)
            EXPECT_EQ(f.size, c.size) << c.what;
        else
            EXPECT_NE(f.error, nullptr) << c.what;
    }
}

// An answer arriving a byte at a time is framed exactly once it is whole, with the walk of its
// groups resumed rather than repeated.
TEST(AnswerFraming, PiecewiseAnswersCompleteAtTheirLastByte)
{
    // The empty second group checks that a group without content is still walked past by its 8
    // bytes of head.
    const struct
    {
        eRequest kind;
        QByteArray answer;
    } answers[] = {
        {eRequest::Events, events({"first group", "", "third"})},
        {eRequest::FileList, u32s({1, 9, 10, 20, 1})},
        {eRequest::Activity, activity(5)},
        {eRequest::IndexState, "57\n"},
    };
    for (const auto& a : answers) {
        // One framer serves the whole answer, so what it kept from the shorter prefixes is put to
        // the test.
        cAnswerFramer framer;
        for (qsizetype n = 1; n <= a.answer.size(); ++n) {
            // The framer gets the answer from its first byte again, not just the new byte. The
            // prefix is a temporary that is gone after this statement, so the framer may keep
            // offsets between calls but no view of the bytes.
            const TFrame f = framer.frame(a.kind, byteView(a.answer.left(n)));
            if (n < a.answer.size()) {
                ASSERT_EQ(f.status, eStatus::NeedMore) << requestName(a.kind) << " at " << n;
            } else {
                ASSERT_EQ(f.status, eStatus::Complete) << requestName(a.kind);
                EXPECT_EQ(f.size, uint64_t(a.answer.size()));
            }
        }
    }
}

struct TLoginCase
{
    const char* what;
    QByteArray bytes;
    eLoginAnswer want;
};

// One reading for the archive and the live clients.
TEST(AnswerFraming, LoginAnswers)
{
    const QByteArray ok = kLoginAccepted;
    const QByteArray refused = kLoginRefused;
    // The table depends on these lengths: 27 bytes of a refusal are as long as a whole success and
    // must still wait for 3 more.
    ASSERT_EQ(ok.size(), 27);
    ASSERT_EQ(refused.size(), 30);
    // Bytes behind the 27 of a success do not change the verdict. Twelve bytes of noise are enough
    // for Garbage while four are not, so very short input waits. The last two rows begin with a
    // length line, which sets them apart from Garbage, and are as long as a refusal: the first has
    // 11 + 16 + 3 = 30 bytes.
    const TLoginCase cases[] = {
        {"success", ok, eLoginAnswer::Accepted},
        {"success and stream bytes", ok + "\xB5\xB5\x05\xB5", eLoginAnswer::Accepted},
        {"first 10 bytes of success", ok.left(10), eLoginAnswer::NeedMore},
        {"refusal", refused, eLoginAnswer::Refused},
        {"27 bytes of refusal", refused.left(27), eLoginAnswer::NeedMore},
        {"noise", "HTTP/1.1 400", eLoginAnswer::Garbage},
        // Noise as long as a refusal is still no refusal.
        {"30 bytes of noise", QByteArray(30, 'x'), eLoginAnswer::Garbage},
        {"short noise", "HTTP", eLoginAnswer::NeedMore},
        {"a length line of neither", "LENGTH=16\r\nKARN_ANSWER=NO\r\n...", eLoginAnswer::Unframeable},
        {"a length line of neither, 30 bytes", "LENGTH=19\r\nKARN_ANSWER=EROR\r\n.", eLoginAnswer::Unframeable},
    };
    for (const TLoginCase& c : cases)
        EXPECT_EQ(checkLogin(byteView(c.bytes)), c.want) << c.what;
}

} // namespace
