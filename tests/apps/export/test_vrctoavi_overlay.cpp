// The picture stages of the converter: smoothing, burnt-in texts and boxes, the mosaic and the
// patrol boxes.
#include "apps/export/vrctoavi/deinterlacer.h"
#include "apps/export/vrctoavi/framecombiner.h"
#include "apps/export/vrctoavi/frameprinter.h"
#include "apps/export/vrctoavi/karnpatrol.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

using namespace vrcexport;

namespace {

// Alternate black and white lines.
QImage stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), width, y % 2 ? 0xFFFFFFFF : 0xFF000000);
    return image;
}

// An empty spy gives a null QImage, as last() needs at least one entry. A null image has height 0,
// so paintedRows returns an empty list for it.
QImage lastImage(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QImage() : spy.last()[0].value<QImage>();
}

// Rows of the picture that hold anything but black.
QList<int> paintedRows(const QImage& image, int x0, int x1)
{
    // Rows come out in ascending order and once each, because the scan leaves a row at its first
    // lit pixel. x1 is exclusive and may be at most the image width.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            // The mask drops the alpha byte: opaque black reads as 0xFF000000 and would otherwise
            // count as painted.
            if ((image.pixel(x, y) & 0xFFFFFF) != 0) {
                rows.append(y);
                break;
            }
        }
    }
    return rows;
}

} // namespace

TEST(VrcDeinterlacer, SmoothsOnlyFullPalHeight)
{
    cDeinterlacer d;
    QSignalSpy out(&d, &cDeinterlacer::onFrame);
    const QImage pal = stripes(704, 576);
    d.append(pal);
    const QImage smooth = lastImage(out);
    EXPECT_EQ(qRed(smooth.pixel(5, 10)), (255 + 0 + 255) >> 2) << "a black line between white ones";
    EXPECT_EQ(qRed(smooth.pixel(5, 11)), (0 + 2 * 255 + 0) >> 2);
    EXPECT_EQ(qRed(smooth.pixel(5, 0)), (0 + 0 + 255) >> 2) << "line 0 is its own line above";
    EXPECT_EQ(pal, stripes(704, 576)) << "the picture coming in is unchanged";
    // One size has the PAL width with half the height, the other a large picture that is not 576
    // lines high. Both must come out pixel for pixel as they went in.
    for (QSize size : {QSize(704, 288), QSize(720, 480)}) {
        d.append(stripes(size.width(), size.height()));
        EXPECT_EQ(lastImage(out), stripes(size.width(), size.height()));
    }
}

TEST(VrcFramePrinter, BottomTextsStackUpwardsAndExpire)
{
    cFramePrinter p;
    p.create();
    QSignalSpy out(&p, &cFramePrinter::onData);
    QImage black(352, 288, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The clock is set before the texts are added, because the expiry checks below count from
    // 10000.
    p.time_slot(10000);
    p.append(QStringLiteral("AAAA"));
    p.append(QStringLiteral("BBBB"));
    p.frame_slot(black);
    // Columns 100 to 249 leave out the bottom right corner, where the time text is looked for
    // later.
    const QList<int> rows = paintedRows(lastImage(out), 100, 250);
    ASSERT_FALSE(rows.isEmpty());
    const int area = 288 - 8; // bottom of the text area, exclusive
    // Two stacked lines may reach up to two line heights above row 280, with 2 pixels of slack for
    // the glyphs.
    EXPECT_GE(rows.first(), area - 2 * cFramePrinter::kLineHeight - 2);
    EXPECT_LT(rows.last(), area);
    // The first text alone on the lowest line: A below B.
    cFramePrinter single;
    single.create();
    QSignalSpy one(&single, &cFramePrinter::onData);
    single.append(QStringLiteral("AAAA"));
    single.frame_slot(black);
    EXPECT_GE(paintedRows(lastImage(one), 100, 250).first(), area - cFramePrinter::kLineHeight - 1);

    p.append_time(QStringLiteral("12:00:00"));
    p.frame_slot(black);
    EXPECT_FALSE(paintedRows(lastImage(out), 250, 344).isEmpty()) << "the time at bottom right";
    // The time text is gone at exactly 1000 ms of age, while the check for the bottom texts waits
    // until 3001 ms.
    p.time_slot(10000 + 1000);
    p.frame_slot(black);
    EXPECT_TRUE(paintedRows(lastImage(out), 250, 344).isEmpty()) << "the time text has expired";
    p.time_slot(10000 + 3001);
    p.frame_slot(black);
    EXPECT_TRUE(paintedRows(lastImage(out), 0, 352).isEmpty());
    EXPECT_EQ(black.pixel(176, 270), QColor(Qt::black).rgb()) << "the picture coming in is unchanged";
}

TEST(VrcFramePrinter, DeviceNameStaysUntilTheNextHeader)
{
    cFramePrinter p;
    p.create();
    QSignalSpy out(&p, &cFramePrinter::onData);
    QImage black(352, 288, QImage::Format_RGB32);
    black.fill(Qt::black);
    p.append_devname(QStringLiteral("Recorder 7"));
    // About 35 years in milliseconds, far beyond the lifetime of the other texts, so a name with
    // any ordinary expiry would be gone.
    p.time_slot(quint64(1) << 40);
    p.frame_slot(black);
    EXPECT_FALSE(paintedRows(lastImage(out), 8, 120).isEmpty());
    EXPECT_LE(paintedRows(lastImage(out), 8, 120).last(), 8 + cFramePrinter::kLineHeight + 2);
    // A second create() stands for the next header and must clear the name. The clock is left
    // alone, so expiry cannot be the cause.
    p.create();
    p.frame_slot(black);
    EXPECT_TRUE(paintedRows(lastImage(out), 0, 352).isEmpty());
}

TEST(VrcFrameCombiner, MosaicCellsAndSingleCamera)
{
    QImage red(352, 288, QImage::Format_RGB32);
    red.fill(Qt::red);
    cFrameCombiner two({0, 2});
    QSignalSpy out(&two, &cFrameCombiner::onData);
    two.frame_slot0(red);
    two.frame_slot2(red);
    const QImage mosaic = lastImage(out);
    // Two cameras already give the full 2 by 2 grid of 704x576 cells: 2 * 704 = 1408 and 2 * 576 =
    // 1152.
    ASSERT_EQ(mosaic.size(), QSize(1408, 1152));
    EXPECT_EQ(mosaic.pixel(100, 100), QColor(Qt::red).rgb());
    // The last pixel of the bottom left cell, which spans columns 0 to 703 and rows 576 to 1151.
    // It is red only if the 352x288 picture was doubled both ways.
    EXPECT_EQ(mosaic.pixel(703, 1151), QColor(Qt::red).rgb()) << "camera 2 bottom left, scaled to its cell";
    EXPECT_EQ(mosaic.pixel(800, 100), QColor(Qt::black).rgb());
    EXPECT_EQ(mosaic.pixel(800, 900), QColor(Qt::black).rgb());

    // With a single camera there is no grid, and the picture keeps its own size.
    cFrameCombiner one({1});
    QSignalSpy single(&one, &cFrameCombiner::onData);
    one.frame_slot1(red);
    EXPECT_EQ(lastImage(single).size(), QSize(352, 288));
}

TEST(VrcPatrol, BoxReportsAndLogReplay)
{
    cKarnPatrolDecoder patrol;
    QSignalSpy cam1(&patrol, &cKarnPatrolDecoder::signal_Frame_on_camera_1);
    // The explicit length of 36 takes in the terminating zero after the 35 characters, so the
    // parser must accept a report that ends with one.
    patrol.append(QByteArray("Channel 1, box 10 100 20 40, type 2\0", 36));
    patrol.append("Channel 1, box 10 100 20");
    patrol.append("Channel 7, box 1 2 3 4, type 1");
    ASSERT_EQ(cam1.size(), 1);
    // The four numbers are left, right, top and bottom, and the vertical ones are doubled: 20 and
    // 40 become 40 and 80.
    EXPECT_EQ(cam1[0][0].toRect(), QRect(QPoint(10, 40), QPoint(100, 80)));
    EXPECT_EQ(cam1[0][1].value<QColor>(), QColor(128, 128, 0, 64));

    cFramePrinter printer;
    QObject::connect(&patrol, &cKarnPatrolDecoder::signal_Frame_on_camera_1, &printer,
                     &cFramePrinter::append_rect);
    QSignalSpy painted(&printer, &cFramePrinter::onData);
    QImage black(352, 288, QImage::Format_RGB32);
    black.fill(Qt::black);
    patrol.append("Channel 1, box 10 100 20 40, type 2");
    printer.frame_slot(black);
    // The point (50, 60) lies inside the box, which covers columns 10 to 100 and rows 40 to 80.
    // The exact colour is left open because the box colour is translucent.
    EXPECT_NE(lastImage(painted).pixel(50, 60), QColor(Qt::black).rgb());
    printer.time_slot(251);
    printer.frame_slot(black);
    EXPECT_EQ(lastImage(painted).pixel(50, 60), QColor(Qt::black).rgb()) << "boxes last 250 ms";

    // Log lines of the hour before the current time, for camera 0 only.
    const QString folder = ovtest::tempDir() + "/patrol";
    QDir().mkpath(folder + "/Squares");
    // Five seconds into hour 400000, so now - 100 and every stamp written below fall in the same
    // hour and the same file, 400000.txt.
    const quint64 now = 3600000ull * 400000 + 5000;
    QFile log(folder + QStringLiteral("/Squares/%1.txt").arg(now / 3600000));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(QByteArray::number(now - 10) + ": Channel 0, box 1 2 3 4, type 9\n");
    log.write("garbage line\n");
    log.write(QByteArray::number(now - 5) + ": Channel 2, box 1 2 3 4, type 1\n");
    log.write(QByteArray::number(now + 5) + ": Channel 0, box 5 6 7 8, type 1\n");
    log.close();
    const QString back = QDir::currentPath();
    QDir::setCurrent(folder);
    QSignalSpy cam0(&patrol, &cKarnPatrolDecoder::signal_Frame_on_camera_0);
    // At this time no line is due yet, so the first call must emit nothing. By the second call
    // only the line stamped now - 10 is both due and for camera 0.
    patrol.time_slot(now - 100);
    patrol.slot_Frame_on_camera_0({});
    patrol.time_slot(now);
    patrol.slot_Frame_on_camera_0({});
    // The log is looked up relative to the current folder. The old one is restored before the
    // assertion, which would leave the test early on failure.
    QDir::setCurrent(back);
    ASSERT_EQ(cam0.size(), 1);
    EXPECT_EQ(cam0[0][0].toRect(), QRect(QPoint(1, 6), QPoint(2, 8)));
    EXPECT_EQ(cam0[0][1].value<QColor>(), QColor(255, 128, 128, 48));
}
