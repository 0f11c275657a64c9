// The jump panel: its button bits, its shortcuts and its fold into two columns.
#include "tests/support/testenv.h"
#include "widgets/playback/orbsubplayback.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

namespace {

QAbstractButton* buttonNamed(QWidget& panel, const char* name)
{
    return panel.findChild<QAbstractButton*>(QLatin1String(name));
}

// The cell comes back as a point with the column as x and the row as y, so QPoint(1, 0) is the top
// of the second column.
QPoint cellOf(QWidget& panel, const char* name)
{
    auto* grid = panel.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(buttonNamed(panel, name)), &row, &column, &rowSpan, &columnSpan);
    return QPoint(column, row);
}

TEST(OrbSubPlayback, ClicksEmitTheButtonBits)
{
    OrbSubPlayback panel;
    QSignalSpy states(&panel, &OrbSubPlayback::stateChanged);
    const struct
    {
        // These bits are the jump panel's own and don't match those of OrbPlayback: bToNext is 1
        // here but 64 there.
        const char* name;
        int value;
    } cases[] = {{"bToNext", 1},  {"bForward", 2},   {"bToLast", 4},
                 {"bToFirst", 8}, {"bBackward", 16}, {"bToPrevious", 32}};
    for (const auto& c : cases) {
        buttonNamed(panel, c.name)->click();
        // takeFirst needs a non-empty list, so a missing signal must end the test here. Taking the
        // entry out also leaves the list empty for the next button.
        ASSERT_FALSE(states.isEmpty()) << c.name;
        EXPECT_EQ(states.takeFirst().at(0).toInt(), c.value) << c.name;
    }
}

TEST(OrbSubPlayback, ShortcutPressesTheButton)
{
    QWidget window;
    // The window is the parent and deletes the panel.
    auto* panel = new OrbSubPlayback(&window);
    window.show();
    window.activateWindow();
    // Qt gives shortcuts only to the active window, so the key presses would be lost before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy states(panel, &OrbSubPlayback::stateChanged);
    // The keys go to the window and not to the panel, so the shortcuts must work without the panel
    // having focus. Ctrl+Alt+A belongs to bToPrevious (32) and Ctrl+Alt+H to bToNext (1).
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
    // A shortcut presses its button visibly and clicks it a moment later.
    QElapsedTimer waited;
    waited.start();
    // Events must keep running for the delayed clicks to happen. The loop ends at the second
    // signal or when the time limit is reached.
    while (states.count() < 2 && waited.elapsed() < ovtest::kPatienceMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(states.count(), 2);
    EXPECT_EQ(states.at(0).at(0).toInt(), 32);
    EXPECT_EQ(states.at(1).at(0).toInt(), 1);
}

TEST(OrbSubPlayback, FoldsIntoTwoColumnsWhenShort)
{
    OrbSubPlayback panel;
    panel.show();
    // Six buttons of 36 need a height of 216, so 200 is too short for one column. Folded, the
    // panel is two columns of 41 wide and three rows of 36 high, which gives the hint of 82 by
    // 108.
    panel.resize(82, 200);
    QCoreApplication::processEvents();
    // Forward hour, forward day and end on the left; start, day back and hour back on the right.
    EXPECT_EQ(cellOf(panel, "bToNext"), QPoint(0, 0));
    EXPECT_EQ(cellOf(panel, "bToLast"), QPoint(0, 2));
    EXPECT_EQ(cellOf(panel, "bToFirst"), QPoint(1, 0));
    EXPECT_EQ(cellOf(panel, "bBackward"), QPoint(1, 1));
    EXPECT_EQ(cellOf(panel, "bToPrevious"), QPoint(1, 2));
    EXPECT_EQ(panel.sizeHint(), QSize(82, 108));
    EXPECT_GT(buttonNamed(panel, "bToFirst")->x(), buttonNamed(panel, "bToNext")->x());

    // Exactly 216 is already enough for a single column. The right-hand buttons then follow below
    // the left-hand ones, from row 3 to row 5.
    panel.resize(41, 216);
    QCoreApplication::processEvents();
    EXPECT_EQ(cellOf(panel, "bToFirst"), QPoint(0, 3));
    EXPECT_EQ(cellOf(panel, "bToPrevious"), QPoint(0, 5));
    EXPECT_EQ(panel.sizeHint(), QSize(41, 216));
}

TEST(OrbSubPlayback, EachPanelFoldsOnItsOwnHeight)
{
    OrbSubPlayback tall;
    OrbSubPlayback shortOne;
    tall.show();
    shortOne.show();
    tall.resize(41, 300);
    shortOne.resize(82, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(cellOf(shortOne, "bToFirst"), QPoint(1, 0));
    EXPECT_EQ(cellOf(tall, "bToFirst"), QPoint(0, 3));
    // The tall panel folds while the other one is already folded, so a fold flag shared between
    // panels would miss this change.
    tall.resize(82, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(cellOf(tall, "bToFirst"), QPoint(1, 0));
}

} // namespace
