// The patrol painter: layout, the angle window and its cells, marking with undo and redo, the
// mask, the "PTZ" command and what is drawn.
#include "tests/viewer/channels/patrolfixtures.h"
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/render/scopedengine.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dsppatrolchannel.h"
#include "viewer/channels/patrolpainter.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QSignalSpy>
#include <QUndoStack>

namespace {

// Both corners count as inside, because QRect keeps the last column and row and not the ones past
// them: angles(0, 0, 35999, 8999) is 36000 wide and 9000 high.
QRect angles(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Wide enough for 32 cells of 24 pixels. centreOf() and the pixel positions worked out in the
// tests rest on this size, so they have to change with it.
const QRect kGeometry(0, 0, 800, 300);
// A full turn is 36000 units of pan, and the tilt range is 9000 units. Split into 32 × 8 cells, a
// cell takes 1125 units in both directions.
const QRect kWholeCircle = angles(0, 0, 35999, 8999);

// An undo step carries its content in the command's text: base64 of a QDataStream that holds a
// bool, true for added cells, and then the region. The two have to be read in that order.
std::pair<bool, QRegion> decode(const QUndoCommand* step)
{
    const QByteArray bytes = QByteArray::fromBase64(step->text().toLatin1());
    QDataStream in(bytes);
    bool added = false;
    QRegion cells;
    in >> added >> cells;
    return {added, cells};
}

// Drives a PatrolPainter over a patrol channel made by the collector. Events go straight into
// painter.event(); results are read from its getters, its signals or a screenshot. show() and
// mark() end with prepare(), so a test can look at the painter right after them, while mouse()
// alone leaves the painter unprepared.
class PatrolPainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), QStringLiteral("patrol"));
        patrol = qobject_cast<DspPatrolChannel*>(DspCollector::instance()->createChannel(e));
        // A failed assertion leaves SetUp and skips the test body, but TearDown still runs, which
        // is why it checks patrol for null.
        ASSERT_NE(patrol, nullptr);
        // Tests push tracks and camera pictures in at this end, the engine's, whereas show() calls
        // the patrol channel directly.
        source = engine.controller()->channelAs<ScriptedChannel>(Channel::Patrol);
        painter.setChannel(patrol);
        painter.setGeometry(kGeometry);
    }
    void TearDown() override
    {
        if (patrol)
            DspCollector::instance()->deleteChannel(patrol);
        engine.flush();
    }
    // The channel shows a panorama covering `covered`, as the maker would hand it over.
    void show(const QRect& covered, QImage panorama = QImage())
    {
        // 704 × 176 has the same 4:1 shape as the whole circle, 36000 × 9000.
        if (panorama.isNull()) {
            panorama = patrolfixtures::ramp(704, 176, QColor(30, 60, 160), QColor(200, 150, 40));
        }
        // The call is queued and so runs later, in the channel's own thread; the image and the
        // rectangle are captured by value to last until then. flush() has to come before
        // prepare(), or the painter would look for a panorama that has not been delivered.
        QMetaObject::invokeMethod(
            patrol, [p = patrol, panorama, covered] { p->onImageReady(panorama, covered); }, Qt::QueuedConnection);
        engine.flush();
        painter.prepare();
    }
    // The default of 24 pixels fits only a whole-circle window in kGeometry; a narrower window has
    // fewer and larger cells. centreOf(1, 0) is (16 + 24 + 12, 101 + 12) = (52, 113).
    QPoint centreOf(int column, int row, int cell = 24) const
    {
        const QRect a = painter.area();
        return QPoint(a.left() + column * cell + cell / 2, a.top() + row * cell + cell / 2);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
    {
        // Qt reports the button that changed apart from the buttons held. A move changes none, so
        // it carries NoButton; a release names the left button while `held` is already empty.
        QMouseEvent e(type, QPointF(at), QPointF(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        painter.event(&e);
    }
    // Press on one cell, move over to another, release.
    void mark(QPoint from, QPoint to)
    {
        mouse(QEvent::MouseButtonPress, centreOf(from.x(), from.y()));
        mouse(QEvent::MouseMove, centreOf(to.x(), to.y()));
        mouse(QEvent::MouseButtonRelease, centreOf(to.x(), to.y()), Qt::NoButton);
        painter.prepare();
    }
    QImage shoot(const QString& name)
    {
        cDrawImg page;
        page.resize(kGeometry.size());
        if (!page.beginUpdate())
            return {};
        // A colour of the page's own, so that tests can tell pixels the painter left alone from
        // those it drew.
        page.fillRect(page.rect(), QColor(70, 70, 90));
        painter.draw(&page);
        page.endUpdate();
        // The copy owns its pixels and so outlives the page, which goes at the end of this method.
        const QImage shot = qt.QImagefromDrawImage(&page).copy();
        QDir().mkpath(QStringLiteral(VIEWER_SCREENSHOT_DIR));
        shot.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/") + name);
        return shot;
    }

    // Members are destroyed from the last to the first, so the painter goes while the renderer and
    // the scripted engine still exist.
    ScriptedEngine engine;
    cQTEngine qt;
    ScopedEngine current{&qt};
    PatrolPainter painter;
    DspPatrolChannel* patrol = nullptr;
    ScriptedChannel* source = nullptr;
};

} // namespace

TEST(PatrolPainterGeometry, AreaWindowCellsAndMask)
{
    // The area is 32 × 8 square cells, centred across the geometry with 7 pixels free below it. In
    // the second row a cell is 9 pixels, which gives 288 × 72. The third geometry is too narrow
    // for even one pixel a cell, so the area is empty.
    const struct
    {
        QRect geometry, area;
    } layouts[] = {
        {QRect(0, 0, 800, 300), QRect(16, 101, 768, 192)},  // 32 cells of 24 pixels
        {QRect(100, 50, 333, 400), QRect(123, 371, 288, 72)},
        {QRect(0, 0, 45, 100), QRect()},
    };
    for (const auto& l : layouts) {
        PatrolPainter painter;
        painter.setGeometry(l.geometry);
        SCOPED_TRACE(l.geometry.width());
        // A null expected area stands for "no room"; the place of the toggle box is then left
        // open.
        if (l.area.isNull()) {
            EXPECT_TRUE(painter.area().isEmpty());
            continue;
        }
        EXPECT_EQ(painter.area(), l.area);
        // For the first layout bottom() is 292, the last row inside the area, so the box is
        // QRect(21, 267, 20, 20).
        EXPECT_EQ(painter.toggleBox(), QRect(l.area.left() + 5, l.area.bottom() - 25, 20, 20));
    }

    // The window is the covered part widened to whole cells of 1125 units. In the first row the
    // left edge 30000 goes down to 26 × 1125 = 29250. The right edge 999 lies before the left one,
    // so it counts as 36999 and goes up to 33 × 1125 - 1 = 37124. That makes 7875 units, or 7
    // cells.
    const struct
    {
        QRect covered, window;
        QSize cells;
    } windows[] = {
        {angles(30000, 0, 999, 9000), angles(29250, 0, 37124, 9000), QSize(7, 8)},   // through 36000
        {angles(1200, 500, 17000, 8000), angles(1125, 0, 17999, 8999), QSize(15, 8)},
        {kWholeCircle, kWholeCircle, QSize(32, 8)},
        {angles(2250, 1125, 4499, 2249), angles(2250, 1125, 4499, 2249), QSize(2, 1)},
        {QRect(), angles(0, 0, -1, -1), QSize(1, 1)},  // no panorama: no width
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(testing::Message() << w.covered.left() << ".." << w.covered.right());
        EXPECT_EQ(PatrolPainter::windowFor(w.covered), w.window);
        EXPECT_EQ(PatrolPainter::cellsOf(w.window), w.cells);
    }

    // A mask has 8 rows of 4 bytes: world column c of row r is bit c % 8 of byte r * 4 + c / 8. In
    // the third row the window starts at column 1 and row 1, so cells (3, 2) and (4, 2) become
    // columns 4 and 5 of row 3: byte 12, bits 0x10 and 0x20.
    const struct
    {
        QRegion cells;
        QRect window;
        int byte;
        unsigned char bits;
    } masks[] = {
        {QRegion(0, 0, 1, 1), angles(1125, 0, 17999, 8999), 0, 0x02},
        {QRegion(6, 0, 1, 1), angles(29250, 0, 37124, 9000), 0, 0x01},  // column 32 wraps to 0
        {QRegion(3, 2, 2, 1), angles(1125, 1125, 17999, 8999), 12, 0x30}, // world row 3, columns 4 and 5
        {QRegion(0, 9, 1, 1), kWholeCircle, -1, 0},                        // below the last row: nowhere
    };
    for (const auto& m : masks) {
        // The other 31 bytes are checked to be zero as well, so a stray bit anywhere fails the
        // test.
        const QByteArray mask = PatrolPainter::maskOf(m.cells, m.window);
        ASSERT_EQ(mask.size(), 32);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ((unsigned char)mask[i], i == m.byte ? m.bits : 0) << "byte " << i;
    }

    // Cells keep their angles when the window moves; a column before the window wraps round.
    EXPECT_EQ(PatrolPainter::convert(QRegion(1, 0, 2, 1), kWholeCircle, angles(1125, 0, 17999, 8999)),
              QRegion(0, 0, 2, 1));
    EXPECT_EQ(PatrolPainter::convert(QRegion(0, 1, 1, 1), kWholeCircle, angles(1125, 0, 17999, 8999)),
              QRegion(31, 1, 1, 1));
}

TEST_F(PatrolPainterTest, NotReadyUntilAPanoramaComes)
{
    painter.prepare();
    EXPECT_EQ(painter.cellAt(painter.area().center()), QPoint(-1, -1));
    const QImage shot = shoot(QStringLiteral("patrol_not_ready.png"));
    // The picture's gradient has the green-grey colour in its middle, a white frame around it.
    int green = 0, blue = 0;
    // Sums over 20 × 10 pixels in the upper part of the area are compared, so no single pixel
    // decides the outcome.
    const QPoint probe(painter.area().center().x(), painter.area().top() + painter.area().height() / 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            green += shot.pixelColor(probe + QPoint(x, y)).green();
            blue += shot.pixelColor(probe + QPoint(x, y)).blue();
        }
    EXPECT_GT(green, blue);
    EXPECT_EQ(shot.pixelColor(painter.area().left() + 1, painter.area().center().y()), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(painter.area().left() - 1, painter.area().top() + 5), QColor(Qt::white));
    // A click on a panorama that is not there marks nothing.
    mouse(QEvent::MouseButtonPress, centreOf(3, 3));
    EXPECT_TRUE(painter.dragCells().isNull());
}

TEST_F(PatrolPainterTest, MarkingPublishesTheMaskAndMovesWithTheWindow)
{
    // Both spies are in place before the first panorama, so signals sent by show() are counted
    // too. That is why the mask is read with last() and not by its number.
    QSignalSpy masks(&painter, &PatrolPainter::maskChanged);
    QSignalSpy changes(&painter, &PatrolPainter::selectionChanged);
    show(kWholeCircle);
    ASSERT_EQ(painter.angleWindow(), kWholeCircle);
    EXPECT_EQ(painter.cellAt(centreOf(31, 7)), QPoint(31, 7));
    EXPECT_EQ(painter.cellAt(painter.area().topLeft() - QPoint(1, 1)), QPoint(-1, -1));
    mark(QPoint(1, 0), QPoint(2, 0));
    EXPECT_EQ(painter.selection(), QRegion(1, 0, 2, 1));
    EXPECT_EQ(changes.count(), 1);
    ASSERT_FALSE(masks.isEmpty());
    // Columns 1 and 2 of row 0 are bits 0x02 and 0x04 of the first byte.
    EXPECT_EQ(masks.last().at(0).toByteArray().at(0), char(0x06));

    // The panorama now covers less: the window starts one cell later, the cells stay where they
    // were in angles and so in the mask.
    show(angles(1200, 500, 17000, 8000));
    EXPECT_EQ(painter.angleWindow(), angles(1125, 0, 17999, 8999));
    EXPECT_EQ(painter.selection(), QRegion(0, 0, 2, 1));
    EXPECT_EQ(masks.last().at(0).toByteArray().at(0), char(0x06));
    // The history moved with them: undoing removes the same two cells.
    painter.undo();
    EXPECT_TRUE(painter.selection().isEmpty());

    // A stored mask comes back cell for cell.
    QByteArray stored(32, '\0');
    stored[4 * 2 + 1] = char(0x80);  // row 2, column 15
    painter.setMask(stored);
    EXPECT_EQ(painter.selection(), QRegion(15, 2, 1, 1));
    // A mask of the wrong size leaves the earlier selection in place; it does not clear it.
    painter.setMask(QByteArray(31, char(0xFF)));  // too short: nothing
    EXPECT_EQ(painter.selection(), QRegion(15, 2, 1, 1));
}

TEST_F(PatrolPainterTest, DraggingOverSelectedCellsRemovesThem)
{
    show(kWholeCircle);
    mark(QPoint(4, 2), QPoint(5, 2));
    ASSERT_EQ(painter.undoStack()->count(), 1);
    EXPECT_EQ(decode(painter.undoStack()->command(0)), std::make_pair(true, QRegion(4, 2, 2, 1)));
    // Press on a selected cell, drag over three: the selected ones among them go.
    mark(QPoint(5, 2), QPoint(3, 2));
    EXPECT_TRUE(painter.selection().isEmpty());
    ASSERT_EQ(painter.undoStack()->count(), 2);
    // The step holds the two cells that were removed and not the three dragged over. Otherwise
    // undo would also select cell (3, 2), which was never marked.
    EXPECT_EQ(decode(painter.undoStack()->command(1)), std::make_pair(false, QRegion(4, 2, 2, 1)));
    painter.undo();
    EXPECT_EQ(painter.selection(), QRegion(4, 2, 2, 1));
    painter.redo();
    EXPECT_TRUE(painter.selection().isEmpty());
    painter.redo();  // nothing left to redo
    EXPECT_TRUE(painter.selection().isEmpty());
    // The index counts the steps in force, so a redo at the end of the history must leave it at 2.
    EXPECT_EQ(painter.undoStack()->index(), 2);
}

TEST_F(PatrolPainterTest, OnlyTheLastTenStepsCanBeUndoneAndClearIsOneStep)
{
    show(kWholeCircle);
    // Each press and release makes one step, so this is one more than the history holds.
    for (int column = 0; column < 11; ++column)
        mark(QPoint(column, 0), QPoint(column, 0));
    EXPECT_EQ(painter.selection(), QRegion(0, 0, 11, 1));
    for (int i = 0; i < 11; ++i)
        painter.undo();
    // The step for column 0 was dropped when the eleventh came. Ten undos take back columns 10 to
    // 1, the eleventh finds nothing, and the first cell stays.
    EXPECT_EQ(painter.selection(), QRegion(0, 0, 1, 1));

    QSignalSpy changes(&painter, &PatrolPainter::selectionChanged);
    painter.clear();
    EXPECT_TRUE(painter.selection().isEmpty());
    EXPECT_EQ(changes.count(), 1);
    // Read only now, because a step made after undos replaces the ones that could have been
    // redone; the count is not the number of marks made so far.
    const int steps = painter.undoStack()->count();
    painter.clear();  // nothing to clear: no step
    EXPECT_EQ(painter.undoStack()->count(), steps);
    EXPECT_EQ(changes.count(), 1);
    // The shortcuts reach the same operations.
    QShortcutEvent undoKey(QKeySequence(Qt::CTRL | Qt::Key_Z), 0);
    // The step undone here is the clear, so the one cell left before it comes back.
    EXPECT_TRUE(painter.event(&undoKey));
    EXPECT_EQ(painter.selection(), QRegion(0, 0, 1, 1));
    QShortcutEvent hideKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), 0);
    EXPECT_TRUE(painter.event(&hideKey));
    EXPECT_FALSE(painter.isShown());
    // A sequence the painter does not know has to be reported as not handled.
    QShortcutEvent other(QKeySequence(Qt::CTRL | Qt::Key_Q), 0);
    EXPECT_FALSE(painter.event(&other));
}

TEST_F(PatrolPainterTest, RightClickSendsTheCameraThere)
{
    QSignalSpy commands(&painter, &PatrolPainter::engineControl);
    show(kWholeCircle);
    const QRect a = painter.area();
    const struct
    {
        QPoint at;
        QStringList command;
    } cases[] = {
        {QPoint(a.left() + a.width() / 2, a.top() + a.height() / 2), {"PTZ", "18000", "4500", "-1"}},
        {a.topLeft(), {"PTZ", "0", "0", "-1"}},
        {QPoint(a.left() + 24 * 31 + 23, a.bottom()), {"PTZ", "35953", "8953", "-1"}},
    };
    for (const auto& c : cases) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, c.at, c.at);
        EXPECT_TRUE(painter.event(&e));
        ASSERT_FALSE(commands.isEmpty());
        // takeLast() empties the spy again. Each click must therefore send a command of its own,
        // and the check after the loop sees only what the click outside sent.
        EXPECT_EQ(commands.takeLast().at(0).toStringList(), c.command);
    }
    // Outside the area: not used, nothing sent.
    QContextMenuEvent outside(QContextMenuEvent::Mouse, a.topLeft() - QPoint(3, 3), a.topLeft());
    EXPECT_FALSE(painter.event(&outside));
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(PatrolPainterTest, ToggleBoxHidesAndAHiddenPanoramaTakesNoMarks)
{
    show(kWholeCircle);
    mouse(QEvent::MouseButtonPress, painter.toggleBox().center());
    EXPECT_FALSE(painter.isShown());
    const QImage hidden = shoot(QStringLiteral("patrol_hidden.png"));
    // The page shows through; the box shows a plus.
    EXPECT_EQ(hidden.pixelColor(painter.area().center()), QColor(70, 70, 90));
    // This point, five pixels above the middle of the box, lies on the upright stroke of the plus.
    // Once the panorama is shown again the stroke is gone and the same pixel is black.
    const QPoint box = painter.toggleBox().center();
    EXPECT_EQ(hidden.pixelColor(box.x(), box.y() - 5), QColor(Qt::white));
    mouse(QEvent::MouseButtonPress, centreOf(10, 3));
    EXPECT_TRUE(painter.dragCells().isNull());
    mouse(QEvent::MouseButtonPress, painter.toggleBox().center());
    EXPECT_TRUE(painter.isShown());
    const QImage shown = shoot(QStringLiteral("patrol_shown.png"));
    EXPECT_EQ(shown.pixelColor(box.x(), box.y() - 5), QColor(Qt::black));
}

TEST_F(PatrolPainterTest, PanoramaSelectionAndTrackAreDrawn)
{
    // Sent before show(), whose flush() then delivers the track along with the panorama.
    source->sendTrack(PatrolChannelTrack{angles(9000, 2000, 13500, 5000), angles(20000, 4000, 20100, 4100), 2 << 3});
    show(kWholeCircle, patrolfixtures::ramp(704, 176, QColor(30, 60, 160), QColor(200, 150, 40)));
    mark(QPoint(2, 1), QPoint(4, 3));
    const QImage shot = shoot(QStringLiteral("patrol_panorama.png"));
    const QRect a = painter.area();
    // A marked cell is tinted blue over the panorama; an unmarked one is not.
    const QColor marked = shot.pixelColor(centreOf(3, 2));
    const QColor plain = shot.pixelColor(centreOf(3, 6));
    EXPECT_GT(marked.blue() - marked.red(), plain.blue() - plain.red());
    // The yellow track area tints the panorama around pan 11250.
    const QColor tracked = shot.pixelColor(a.left() + 11250 * a.width() / 36000, a.top() + 3500 * a.height() / 9000);
    const QColor beside = shot.pixelColor(a.left() + 16000 * a.width() / 36000, a.top() + 3500 * a.height() / 9000);
    EXPECT_GT(tracked.red() + tracked.green(), beside.red() + beside.green());
    // Two white frames around the area.
    EXPECT_EQ(shot.pixelColor(a.left() - 2, a.center().y()), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(a.left() - 3, a.center().y()), QColor(70, 70, 90));
}

TEST_F(PatrolPainterTest, TrackColoursByStatus)
{
    // Over black the blended colour can be read directly, without a share from the panorama.
    QImage black(704, 176, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QRect area = angles(9000, 2000, 13500, 5000);
    // The colour follows from the status above its low three bits: 1 gives green, 2 yellow and 3
    // red. The third row also has 5 in the low bits, which must change nothing. With -1 not even
    // the outline is drawn.
    const struct
    {
        int status;
        QColor centre;  // the area's middle, over a black panorama
        QColor edge;    // its left edge
    } cases[] = {
        {1 << 3, QColor(32, 64, 32), QColor(32, 64, 32)},
        {2 << 3, QColor(64, 64, 32), QColor(64, 64, 32)},
        {(3 << 3) | 5, QColor(64, 32, 32), QColor(64, 32, 32)},
        {0, QColor(Qt::black), QColor(Qt::red)},  // no colour of its own: a red outline only
        {-1, QColor(Qt::black), QColor(Qt::black)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        source->sendTrack(PatrolChannelTrack{area, angles(30000, 100, 30100, 200), c.status});
        show(kWholeCircle, black.copy());
        const QImage shot = shoot(QStringLiteral("patrol_track.png"));
        // Pan 11250, tilt 3500 at 768 / 36000 pixels per unit; the area 96 × 64 pixels.
        const QPoint middle(16 + 240, 101 + 75);
        // Two levels of tolerance a channel absorb rounding in the blending.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
                   std::abs(a.blue() - b.blue()) <= 2;
        };
        EXPECT_TRUE(near(shot.pixelColor(middle), c.centre)) << shot.pixelColor(middle).name().toStdString();
        // The area starts at 16 + 9000 × 768 / 36000 = 208 and its middle is at 256, so 47 pixels
        // to the left is 209, on the outline.
        const QColor edge = shot.pixelColor(middle.x() - 47, middle.y());
        EXPECT_TRUE(near(edge, c.edge)) << edge.name().toStdString();
    }
}

TEST_F(PatrolPainterTest, TwoCamerasThroughTheMakerWhileDragging)
{
    // The two cameras meet at pans 10999 and 11000, so together they cover 2000 .. 19999 without a
    // gap.
    source->sendPanorama(patrolfixtures::camera(1, 176, 144, 2000, 10999, QColor(20, 80, 200), QColor(60, 200, 90)));
    source->sendPanorama(patrolfixtures::camera(2, 176, 144, 11000, 19999, QColor(60, 200, 90), QColor(230, 120, 30)));
    source->sendTrack(PatrolChannelTrack{angles(6000, 2000, 8000, 3500), angles(15000, 3000, 15200, 3200), 3 << 3});
    engine.flush();
    PatrolInfo info;
    // The panorama is put together while this thread sleeps, so the test asks every 10 ms, for at
    // most 6000 rounds or about a minute. The first camera may be finished alone; only the joint
    // range ends the wait.
    for (int round = 0; round < 6000 && info.rectInDegrees != angles(2000, 1000, 19999, 5000); ++round) {
        QThread::msleep(10);
        info = patrol->data().value<PatrolInfo>();
    }
    ASSERT_EQ(info.rectInDegrees, angles(2000, 1000, 19999, 5000));
    painter.prepare();
    EXPECT_EQ(painter.angleWindow(), angles(1125, 0, 20249, 5624));
    // The track lies over the cells of its angles: the window, not the covered part, is the
    // panorama image's origin. Pans 6000 .. 8000 from pan 1125, at 652 pixels for 19125 units.
    const QRect track = painter.trackAreaPlace();
    // 652 is the window's width at the scale set by its height: 19125 × 192 / 5625 = 652.8, cut to
    // whole pixels.
    const int panoramaLeft = painter.area().center().x() - 652 / 2 + 1;
    EXPECT_NEAR(track.center().x(), panoramaLeft + (7000 - 1125) * 652 / 19125, 1);
    EXPECT_NEAR(track.center().y(), painter.area().top() + 2750 * 192 / 5625, 1);
    EXPECT_NEAR(track.width(), 2001 * 652 / 19125, 1);
    // 17 × 5 cells in a 768 × 192 area: the window is fitted by its height.
    const int cell = 192 / 5;
    const QPoint origin(painter.area().center().x() - 17 * cell / 2, painter.area().top());
    mouse(QEvent::MouseButtonPress, origin + QPoint(cell * 3 + 5, cell + 5));
    mouse(QEvent::MouseMove, origin + QPoint(cell * 5 + 5, cell * 2 + 5));
    // There is no release, so the drag is still open; its rectangle includes both end cells,
    // columns 3 to 5 and rows 1 to 2.
    EXPECT_EQ(painter.dragCells(), QRect(3, 1, 3, 2));
    painter.prepare();
    const QImage shot = shoot(QStringLiteral("patrol_cameras_drag.png"));
    // While dragging the grid is drawn: a white line between two columns.
    EXPECT_EQ(shot.pixelColor(origin.x() + cell * 8, origin.y() + cell * 4 + 5), QColor(Qt::white));
}
