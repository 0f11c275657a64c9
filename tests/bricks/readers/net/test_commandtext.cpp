// The text forms of the recorder protocol: addresses, logins, argument formats and commands.
#include "bricks/readers/net/commandtext.h"

#include <gtest/gtest.h>

using namespace netproto;

namespace {

// Compares the texts built for the recorder byte for byte with written-out literals, without
// opening a connection. The argument and request tests are tables of this struct: the text is
// computed while the table is built, then one loop compares it with the expected bytes and names
// the row that differs. EXPECT keeps the loop going after a mismatch, so one run shows all the
// wrong rows. The largest time, the channel selection and the splitting of addresses and logins
// have tests of their own, as they also check a log, take a bitset or give several fields.
struct TTextCase
{
    const char* what;
    QByteArray text;
    QByteArray expected;
};

TEST(CommandText, ArgumentFormats)
{
    // The first row ends in 999 ms, so rounding would give 14:07:10 instead of 14:07:09. Dates are
    // day first: one day after zero is 02/01/1970. Channel 300 is held at FF; cutting it to its
    // low byte would give 2C, another channel.
    const TTextCase cases[] = {
        {"time, milliseconds dropped not rounded", timeText(1'362'492'429'999ull), "05/03/2013,14:07:09"},
        {"time zero", timeText(0), "01/01/1970,00:00:00"},
        {"time one day", timeText(86'400'000ull), "02/01/1970,00:00:00"},
        {"time past year 9999 keeps its digits", timeText(253'402'300'800'000ull), "01/01/10000,00:00:00"},
        {"index 2^32 + 2", indexText((uint64_t(1) << 32) + 2), "0000000100000002"},
        {"index all ones", indexText(~uint64_t(0)), "FFFFFFFFFFFFFFFF"},
        {"channel 10", channelText(10), "0A"},
        {"channel 255", channelText(255), "FF"},
        {"channel 300", channelText(300), "FF"},
        {"PTZ 1 -5 30", ptzText(1, -5, 30), "PTZ_1_-5_30\r\n"},
        {"PTZ extremes", ptzText(INT32_MIN, 0, INT32_MAX), "PTZ_-2147483648_0_2147483647\r\n"},
        {"login", loginText("admin", "21232f297a57a5a743894a0e4a801fc3"),
         "LOGIN=admin\r\nPASS=21232f297a57a5a743894a0e4a801fc3\r\n"},
    };
    for (const TTextCase& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

// With 64-bit calendar times every millisecond time converts; the largest one has a long year.
TEST(CommandText, LargestTimeConverts)
{
    QString log;
    // The largest value is 18446744073709551 whole seconds and 615 ms. The year takes nine digits,
    // so nothing may rely on a fixed width for the date.
    EXPECT_EQ(timeText(~uint64_t(0), &log), "03/04/584556019,14:25:51");
    EXPECT_TRUE(log.isEmpty());
}

TEST(CommandText, RequestLines)
{
    // The defaults let a row give just the fields its command uses: GotoIndex with 5 sets first
    // and leaves the other fields at zero.
    auto req = [](eRequest kind, uint64_t first = 0, uint64_t second = 0, int cells = 0, int channel = 0) {
        TNetRequest r;
        r.kind = kind;
        r.first = first;
        r.second = second;
        r.cells = cells;
        r.channel = channel;
        return requestText(r);
    };
    const uint64_t t = 1'362'492'429'999ull;
    // Activity is the one request here that brings its own channel selection: DISABLE_ALL and
    // ENABLE_FF come before GET_ACTIV in the same text, and the limit on channel 300 holds there
    // too. The cell count, 22, is written in decimal after the two times.
    const TTextCase cases[] = {
        {"start and stop", req(eRequest::StartStop), "GET_START_STOP\r\n"},
        {"file list", req(eRequest::FileList), "GET_FILE_LIST\r\n"},
        {"state", req(eRequest::IndexState), "GET_FILE_LIST_STATE\r\n"},
        {"chunk at a time", req(eRequest::ChunkAtTime, t), "GET_TIME_05/03/2013,14:07:09\r\n"},
        {"preview", req(eRequest::PreviewAtTime, t), "GOTO_TIME_05/03/2013,14:07:09\r\n"},
        {"by index", req(eRequest::ChunkByIndex, (uint64_t(1) << 32) + 2), "GET_INDEX_0000000100000002\r\n"},
        {"go to index", req(eRequest::GotoIndex, 5), "GOTO_INDEX_0000000000000005\r\n"},
        {"before index", req(eRequest::ChunkBeforeIndex, 5), "GET_PREV_INDEX_0000000000000005\r\n"},
        {"activity, channel 300", req(eRequest::Activity, 0, 86'400'000, 22, 300),
         "DISABLE_ALL\r\nENABLE_FF\r\nGET_ACTIV_01/01/1970,00:00:00,02/01/1970,00:00:00,22\r\n"},
        {"events", req(eRequest::Events, 0, 86'400'000),
         "GET_ALL_EVENTS_01/01/1970,00:00:00,02/01/1970,00:00:00\r\n"},
        {"safe mode on", req(eRequest::SafeModeOn), "SAFE_MODE_ON\r\n"},
        {"safe mode off", req(eRequest::SafeModeOff), "SAFE_MODE_OFF\r\n"},
    };
    for (const TTextCase& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(CommandText, ChannelSelectionInAscendingOrder)
{
    // The bits are set out of order on purpose. The lines follow the channel number, written as
    // two hex digits: 0 is 00, 16 is 10 and 130 is 82.
    std::bitset<256> on;
    on.set(130);
    on.set(0);
    on.set(16);
    EXPECT_EQ(channelSelection(on), "DISABLE_ALL\r\nENABLE_00\r\nENABLE_10\r\nENABLE_82\r\n");
    // An empty set still gives the DISABLE_ALL line, not an empty text.
    EXPECT_EQ(channelSelection({}), "DISABLE_ALL\r\n");
}

TEST(CommandText, AddressesAndLogins)
{
    EXPECT_EQ(withDefaultPort("192.168.0.5"), "192.168.0.5:5049");
    EXPECT_EQ(withDefaultPort("recorder:6000"), "recorder:6000");
    // The split is at the first colon, so later colons stay in the password.
    const TLoginPair pair = splitLogin("admin:ab:cd");
    EXPECT_EQ(pair.login, "admin");
    EXPECT_EQ(pair.password, "ab:cd");
    // Without a colon the whole text is dropped: "admin" does not become a login with an empty
    // password.
    const TLoginPair none = splitLogin("admin");
    EXPECT_TRUE(none.login.isEmpty());
    EXPECT_TRUE(none.password.isEmpty());
}

} // namespace
