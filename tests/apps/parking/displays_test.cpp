// The large-number display and the photo view: the plate's colour, texts and geometry, datagrams
// as they come, the placeholder's 4:3 area; and the start-up rules of the command line and the
// window's place.
#include "tests/apps/parking/pagesfixture.h"

#include "apps/parking/pages/startup.h"
#include "apps/parking/records/onlinerecord.h"
#include "apps/parking/widgets/onliner.h"
#include "apps/parking/widgets/proportionalsclalewidget.h"

#include <QHostAddress>
#include <QTest>
#include <QUdpSocket>

#include <iostream>

namespace {

// Gives the 192 bytes a sender would put in a datagram, so the tests can compare whole records and
// not single fields.
QByteArray record(const QString& number, const QString& comment)
{
    OnLineRecord r;
    r.setNumber(number);
    r.setComment(comment);
    return r.toBytes();
}

TEST(LargeNumberDisplay, ColourAndTextsFollowTheRecord)
{
    // A leading {digit} or a lone digit picks the colour: {3} gives dark blue, a bare 2 dark
    // green. Without a digit, or with {9}, the plate stays nearly black. The braces are cut from
    // the shown text even when their digit picks no colour, but a lone digit stays visible as the
    // comment. A number as short as AB12 fills both the main and the region field.
    const struct
    {
        const char* number;
        const char* comment;
        QColor colour;
        const char* main;
        const char* region;
        const char* line;
    } cases[] = {
        {"A123BC777", "{3}Visitor", QColor(Qt::darkBlue), "A123BC", "777", "Visitor"},
        {"A123BC777", "Visitor", QColor(20, 20, 20), "A123BC", "777", "Visitor"},
        {"AB12", "2", QColor(Qt::darkGreen), "AB12", "AB12", "2"},
        {"A123BCD", "{9}Odd", QColor(20, 20, 20), "A123BCD", "D", "Odd"},
    };
    for (const auto& c : cases) {
        const OnLiner::Plate p =
            OnLiner::layout(record(c.number, c.comment), QString(), QRect(0, 0, 1000, 500));
        EXPECT_EQ(p.background, c.colour) << c.comment;
        EXPECT_EQ(p.mainPart, QString(c.main)) << c.number;
        EXPECT_EQ(p.regionPart, QString(c.region)) << c.number;
        EXPECT_EQ(p.comment, QString(c.line)) << c.comment;
    }
    // The plate is laid out on the given area: 8/10 of its width, the 197 x 43 template.
    const OnLiner::Plate p = OnLiner::layout(QByteArray(192, '\0'), QString(), QRect(0, 0, 1000, 500));
    // The width is 1000 * 8 / 10 = 800, which leaves 100 on either side. The height keeps the
    // template's ratio in whole numbers: 800 * 43 / 197 = 174.
    EXPECT_EQ(p.plate, QRect(100, 100, 800, 174));
    EXPECT_EQ(p.mainField, QRect(104, 104, 596, 166));
    // Works out to 100 + 601 = 701, just right of the main field, whose last column is 699.
    EXPECT_EQ(p.regionField.left(), 100 + 800 * 148 / 197);
}

TEST(LargeNumberDisplay, ShowsTheLastDatagramAndItsSender)
{
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the real number is
    // read back from the socket below.
    OnLiner display(nullptr, 0);
    auto* socket = display.findChild<QUdpSocket*>();
    ASSERT_NE(socket, nullptr);
    const quint16 port = socket->localPort();
    ASSERT_NE(port, 0);
    display.resize(800, 400);
    display.show();
    QUdpSocket sender;
    // The sender binds to its own loopback address, so the display must report the datagram's
    // source and not simply the local host.
    ASSERT_TRUE(sender.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    sender.writeDatagram(record(QStringLiteral("A111AA77"), QStringLiteral("{1}first")),
                         QHostAddress::LocalHost, port);
    sender.writeDatagram(record(QStringLiteral("B222BB99"), QStringLiteral("{4}Night shift")),
                         QHostAddress::LocalHost, port);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return display.lastRecord() == record("B222BB99", "{4}Night shift"); }, 20000));
    EXPECT_EQ(display.sender(), QStringLiteral("127.0.0.2"));
    // A short datagram overwrites only its own length; a long one is cut to the record.
    sender.writeDatagram(QByteArray(12, 'x'), QHostAddress::LocalHost, port);
    // The wait looks only at the first 12 bytes; the next two checks prove that the size is still
    // 192 and that bytes 12 onwards are left from the previous record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.lastRecord().startsWith(QByteArray(12, 'x')); }, 20000));
    EXPECT_EQ(display.lastRecord().size(), 192);
    EXPECT_EQ(display.lastRecord().mid(12), record("B222BB99", "{4}Night shift").mid(12));
    // This datagram has 192 + 300 bytes. The record held until now starts with x, so the equality
    // waited for next can only come from this datagram.
    sender.writeDatagram(record(QStringLiteral("B222BB99"), QStringLiteral("{4}Night shift")) +
                             QByteArray(300, 'y'),
                         QHostAddress::LocalHost, port);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return display.lastRecord() == record("B222BB99", "{4}Night shift"); }, 20000));
    std::cout << "screenshot: " << saveScreenshot(&display, "karnparking-onliner").toStdString() << "\n";
}

TEST(PhotoView, PlaceholderIsFourToThreeAndLinesFollowThePicture)
{
    ProportionalSclaleWidget tall(QStringLiteral("No Photo"));
    tall.resize(200, 600);
    tall.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tall));
    // The narrow widget is limited by its width: 200 * 3 / 4 = 150. The wide one below is limited
    // by its height: 300 * 4 / 3 = 400.
    EXPECT_EQ(tall.placeholderArea().size(), QSize(200, 150));
    EXPECT_EQ(tall.placeholderArea().center(), tall.rect().center());
    ProportionalSclaleWidget wide(QStringLiteral("No Photo"));
    wide.resize(800, 300);
    wide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wide));
    EXPECT_EQ(wide.placeholderArea().size(), QSize(400, 300));
    // The placeholder's red shows inside its area only; a picture replaces it.
    QImage shot = wide.grab().toImage();
    // Counts clearly red pixels in the columns from x0 up to but not including x1. The lambda
    // holds the image by reference, so it reads whatever shot contains when it is called.
    auto reds = [&shot](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = x0; x < x1; ++x) {
                const QColor c(shot.pixel(x, y));
                n += c.red() > 150 && c.green() < 80 ? 1 : 0;
            }
        return n;
    };
    // The 400-pixel area centred in 800 covers columns 200 to 599. Columns 199 and 600 are left
    // out of the outside count, so an edge drawn one pixel wide does not fail the test.
    EXPECT_GT(reds(200, 600), 100);
    EXPECT_EQ(reds(0, 199) + reds(601, 800), 0);
    QPixmap blue(40, 30);
    blue.fill(Qt::blue);
    wide.setPixmap(blue);
    wide.setLines({QStringLiteral("Number: A111AA77")});
    shot = wide.grab().toImage();
    // A centred 40 x 30 picture at its own size would end near row 165. Blue at row 290 shows that
    // it was enlarged, and that the text line does not cover this point.
    EXPECT_EQ(QColor(shot.pixel(400, 290)), QColor(Qt::blue));
    std::cout << "screenshot: " << saveScreenshot(&tall, "karnparking-photoview").toStdString() << "\n";
}

TEST(StartUp, CommandLineChoosesPageAndAddress)
{
    // The last address given wins, and an unknown option changes nothing. Page 2 is the default.
    // Choosing page 0 without an address does not count as a selection, while page 3 does. The
    // double r in --sufferred is the spelling that leads to page 1.
    const struct
    {
        QStringList args;
        int page;
        const char* address;
        bool selects;
    } cases[] = {
        {{}, 2, "", false},
        {{"--online", "10.0.0.5"}, 2, "10.0.0.5", true},
        {{"--archive"}, 0, "", false},
        {{"--show"}, 3, "", true},
        {{"--onliner"}, 3, "", true},
        {{"10.0.0.1", "--archive", "10.0.0.2"}, 0, "10.0.0.2", true},
        {{"--sufferred", "--bogus", "10.0.0.3"}, 1, "10.0.0.3", true},
    };
    for (const auto& c : cases) {
        const startup::CommandLine line = startup::parseArguments(c.args);
        EXPECT_EQ(line.page, c.page) << c.args.join(' ').toStdString();
        EXPECT_EQ(line.address, QString(c.address)) << c.args.join(' ').toStdString();
        EXPECT_EQ(line.selects(), c.selects) << c.args.join(' ').toStdString();
    }
}

TEST(StartUp, StoredWindowPlaceIsKeptOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    // A place far outside goes to the screen's corner with its size unchanged. The next case shows
    // some slack: a left edge at 1950 is 30 pixels past the right border and is still kept.
    EXPECT_EQ(startup::placedGeometry(QRect(3000, 3000, 800, 600), screen), QRect(0, 0, 800, 600));
    EXPECT_EQ(startup::placedGeometry(QRect(1950, 100, 800, 600), screen), QRect(1950, 100, 800, 600));
    EXPECT_EQ(startup::placedGeometry(QRect(10, 20, 800, 600), screen), QRect(10, 20, 800, 600));
}

} // namespace
