/*
 * Checks how the text of a host list becomes hosts, and how a single address becomes a host and
 * port to connect to. Parsing drops unusable lines without giving up on the rest, and caps the
 * number of hosts it returns. The address rules are tested at their limits, and the target table
 * covers default ports and IPv6 brackets.
 */
#include "platform/divudezu/hostlist.h"

#include <gtest/gtest.h>

namespace {

TEST(HostList, ParsesLinesFieldsAndComments)
{
    const QByteArray text = "# recorders\n"
                            "\n"
                            "  10.0.0.1:5049 ; Bus 1 ; type:Karn,ver:32 \r\n"
                            "depot.lan;Депо\n"
                            "DEPOT.LAN;duplicate\n"
                            "bad address;x\n"
                            "[fe80::1%eth0]:5050\n"
                            "host\twith-tab\n"
                            "last-line-without-newline";
    const QList<cListedHost> hosts = hostlist::parse(text);
    // Nine lines leave four hosts. The comment, the empty line, the two addresses with a space or
    // a tab inside, and DEPOT.LAN, which repeats depot.lan in other letter case, are dropped.
    ASSERT_EQ(hosts.size(), 4);
    EXPECT_EQ(hosts[0].address, "10.0.0.1:5049");
    EXPECT_EQ(hosts[0].name, "Bus 1");
    EXPECT_EQ(hosts[0].type, "type:Karn,ver:32");
    EXPECT_EQ(hosts[1].address, "depot.lan");
    EXPECT_EQ(hosts[1].name, QString::fromUtf8("Депо"));
    EXPECT_TRUE(hosts[1].type.isEmpty());
    EXPECT_EQ(hosts[2].address, "[fe80::1%eth0]:5050");
    EXPECT_EQ(hosts[3].address, "last-line-without-newline");
}

TEST(HostList, KeepsAtMostTheHostsOneAnswerCarries)
{
    QByteArray text;
    for (int i = 0; i < 1500; ++i)
        text += "h" + QByteArray::number(i) + "\n";
    // The names h0 to h1499 all differ, so only the cap can shorten the list, not the removal of
    // duplicates.
    EXPECT_EQ(hostlist::parse(text).size(), hostlist::kMaxHosts);
}

TEST(HostList, AcceptableAddresses)
{
    EXPECT_TRUE(hostlist::isAcceptableAddress("recorder-7.example.org:5049"));
    // The limit lies between 511 and 512 bytes.
    EXPECT_TRUE(hostlist::isAcceptableAddress(QByteArray(511, 'a')));
    EXPECT_FALSE(hostlist::isAcceptableAddress(QByteArray(512, 'a')));
    EXPECT_FALSE(hostlist::isAcceptableAddress(""));
    for (const char* bad : {"a b", "a;b", "a\nb", "a/b", "<b>", "x\x01"})
        EXPECT_FALSE(hostlist::isAcceptableAddress(bad)) << bad;
}

TEST(HostList, TargetsOfAddresses)
{
    struct Case
    {
        const char* address;
        bool ok;
        const char* host;
        quint16 port;
    };
    // Without a port, 5049 is filled in. An address with several colons and no brackets, such as
    // fe80::1, is all host, so an IPv6 address needs brackets to carry a port. Port 0, ports above
    // 65535, an empty host and text after the bracket are refused.
    const Case cases[] = {
        {"10.0.0.1", true, "10.0.0.1", 5049},
        {"10.0.0.1:6000", true, "10.0.0.1", 6000},
        {"rec.lan:1", true, "rec.lan", 1},
        {"[::1]:7000", true, "::1", 7000},
        {"[::1]", true, "::1", 5049},
        {"fe80::1", true, "fe80::1", 5049},
        {"rec.lan:0", false, "", 0},
        {"rec.lan:70000", false, "", 0},
        {"rec.lan:port", false, "", 0},
        {":5049", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto t = hostlist::target(QString::fromLatin1(c.address));
        ASSERT_EQ(t.has_value(), c.ok) << c.address;
        if (t) {
            EXPECT_EQ(t->host.toStdString(), c.host) << c.address;
            EXPECT_EQ(t->port, c.port) << c.address;
        }
    }
}

} // namespace
