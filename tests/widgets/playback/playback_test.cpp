// The playback panel: which signals its buttons, its state and its selection menu give, and how
// it folds into two rows.
#include "widgets/controls/orbbitmapbutton.h"
#include "widgets/playback/orbplayback.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Finds a button by its object name anywhere below the panel, because findChild searches nested
// children too. It returns null when no button has that name.
QAbstractButton* buttonNamed(QWidget& panel, const char* name)
{
    return panel.findChild<QAbstractButton*>(QLatin1String(name));
}

// Takes the first argument of each recorded emission as an int, in the order of emission, so a
// whole run of clicks can be compared with one list.
QList<int> values(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toInt());
    return out;
}

QAction* menuAction(QWidget& panel, const char* text)
{
    // Actions are matched by their visible text, so rewording a menu entry breaks the tests that
    // look it up here.
    auto* selection = qobject_cast<QPushButton*>(buttonNamed(panel, "bSelection"));
    for (QAction* a : selection->menu()->actions())
        if (a->text() == QLatin1String(text))
            return a;
    return nullptr;
}

// Records what a panel emits while it is being built: the panel's own constructor sends its
// new children's ChildAdded events to it, and an application-wide filter sees the first of them
// while the constructor body runs, early enough to connect.
class ConstructionRecorder : public QObject
{
public:
    // The filter sits on the application because the panel doesn't exist yet. The recorder must
    // therefore be created before the panel it is to watch.
    ConstructionRecorder() { qApp->installEventFilter(this); }
    ~ConstructionRecorder() override { qApp->removeEventFilter(this); }

    QList<int> states;
    QList<int> selections;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ChildAdded arrives for each child the panel gets. Without m_connected every one of them
        // would connect again, and a single emission would be recorded several times. The cast
        // succeeds only once the OrbPlayback constructor body is running; before that the object
        // is still just its base class.
        if (event->type() == QEvent::ChildAdded && !m_connected)
            if (auto* panel = qobject_cast<OrbPlayback*>(watched)) {
                m_connected = true;
                connect(panel, &OrbPlayback::stateChanged, this, [this](int v) { states.append(v); });
                connect(panel, &OrbPlayback::selectionChanged, this, [this](int v) { selections.append(v); });
            }
        // False lets the event go on to its receiver, so recording doesn't change how the panel is
        // built.
        return false;
    }

private:
    bool m_connected = false;
};

TEST(OrbPlayback, EmitsItsInitialStateOnceWhenBuilt)
{
    ConstructionRecorder recorder;
    OrbPlayback panel;
    // 16 is the bit of bPause. Exactly one entry means that construction emits the state once and
    // no other state before or after it.
    EXPECT_EQ(recorder.states, QList<int>{16});
    EXPECT_TRUE(recorder.selections.isEmpty());
    EXPECT_EQ(panel.state(), OrbPlayback::Pause);
    EXPECT_EQ(panel.selectionType(), 0);
    EXPECT_TRUE(buttonNamed(panel, "bPause")->isChecked());
    EXPECT_FALSE(buttonNamed(panel, "bPlay")->isChecked());
    EXPECT_TRUE(menuAction(panel, "By intersection")->isChecked());
}

TEST(OrbPlayback, ClicksEmitTheButtonBits)
{
    // The spy is attached after construction, so the initial 16 isn't in its list.
    OrbPlayback panel;
    panel.resize(857, 40);
    panel.show();
    QSignalSpy states(&panel, &OrbPlayback::stateChanged);
    const struct
    {
        // The values are single bits in the order of the list: the first button gives 1, the fifth
        // 16 and the twelfth 2048.
        const char* name;
        int value;
    } cases[] = {{"bToBegin", 1}, {"bToFirst", 2}, {"bToPrevious", 4},  {"bBackward", 8},
                 {"bPause", 16},  {"bPlay", 32},   {"bToNext", 64},     {"bToLast", 128},
                 {"bToEnd", 256}, {"bGoto", 512},  {"bSaveJpeg", 1024}, {"bSaveAvi", 2048}};
    QList<int> expected;
    for (const auto& c : cases) {
        buttonNamed(panel, c.name)->click();
        expected.append(c.value);
    }
    EXPECT_EQ(values(states), expected);
    // The play state follows the last play-state button the user clicked.
    EXPECT_EQ(panel.state(), OrbPlayback::Play);
    // bPlay is sixth in the list. The six clicks after it, from bToNext to bSaveAvi, emit their
    // bits but leave both the state and the checked button alone.
    EXPECT_TRUE(buttonNamed(panel, "bPlay")->isChecked());
    EXPECT_FALSE(buttonNamed(panel, "bPause")->isChecked());
}

TEST(OrbPlayback, ClickingTheCheckedPlayButtonAgainEmitsAgain)
{
    OrbPlayback panel;
    QSignalSpy states(&panel, &OrbPlayback::stateChanged);
    buttonNamed(panel, "bPlay")->click();
    // The second click meets a button that is already checked. It must neither uncheck it nor be
    // swallowed as no change.
    buttonNamed(panel, "bPlay")->click();
    EXPECT_EQ(values(states), (QList<int>{32, 32}));
    EXPECT_TRUE(buttonNamed(panel, "bPlay")->isChecked());
}

TEST(OrbPlayback, SetStateChecksWithoutChangingThePlayState)
{
    OrbPlayback panel;
    QSignalSpy states(&panel, &OrbPlayback::stateChanged);

    // setState moves the check mark from bPause to bPlay and emits 32, yet state() still says
    // Pause. Callers can't use state() to read back what they set this way.
    panel.setState(OrbPlayback::Play);
    EXPECT_TRUE(buttonNamed(panel, "bPlay")->isChecked());
    EXPECT_FALSE(buttonNamed(panel, "bPause")->isChecked());
    EXPECT_EQ(panel.state(), OrbPlayback::Pause);

    // ToBegin is a jump, not a play state: it emits 1, doesn't stay checked and leaves the mark on
    // bPlay.
    panel.setState(OrbPlayback::ToBegin);
    EXPECT_TRUE(buttonNamed(panel, "bPlay")->isChecked());
    EXPECT_FALSE(buttonNamed(panel, "bToBegin")->isChecked());

    // 4096 is the bit just above the highest button, 2048. No button has it, so nothing is emitted
    // and the list ends at the two earlier values.
    panel.setState(OrbPlayback::Button(4096));
    EXPECT_EQ(values(states), (QList<int>{32, 1}));
}

TEST(OrbPlayback, EnabledOnlyAsksWhetherTheButtonExists)
{
    OrbPlayback panel;
    // The two-argument setEnabled acts on one button, while isEnabled with a button answers true
    // for any button that exists, even one that is disabled. To learn whether a button is really
    // enabled, ask the button itself.
    panel.setEnabled(OrbPlayback::ToBegin, false);
    EXPECT_FALSE(buttonNamed(panel, "bToBegin")->isEnabled());
    EXPECT_TRUE(panel.isEnabled(OrbPlayback::ToBegin));
    EXPECT_FALSE(panel.isEnabled(OrbPlayback::Button(4096)));
    // Disabling a button that doesn't exist must be harmless; the steps after it go on as usual.
    panel.setEnabled(OrbPlayback::Button(4096), false);
    panel.setEnabled(OrbPlayback::ToBegin, true);
    EXPECT_TRUE(buttonNamed(panel, "bToBegin")->isEnabled());
    // The widget's own enabling is still there.
    panel.setEnabled(false);
    EXPECT_FALSE(panel.isEnabled());
}

TEST(OrbPlayback, SettingTheSelectionTypeEmitsItOnce)
{
    OrbPlayback panel;
    QSignalSpy selections(&panel, &OrbPlayback::selectionChanged);
    // The type joins two menu settings in one number: 0 is off, 1 is on with intersection, 2 is on
    // with overlapping. Setting 2 changes both the switch and the sub-choice but must emit only
    // once.
    panel.setSelectionType(2);
    EXPECT_EQ(values(selections), QList<int>{2});
    EXPECT_EQ(panel.selectionType(), 2);
    EXPECT_TRUE(menuAction(panel, "Play in selection")->isChecked());
    EXPECT_TRUE(menuAction(panel, "By overlapping")->isChecked());
    EXPECT_FALSE(menuAction(panel, "By intersection")->isChecked());

    // Off keeps the sub-choice, so switching play-in-selection on by hand reports overlapping.
    panel.setSelectionType(0);
    EXPECT_EQ(panel.selectionType(), 0);
    EXPECT_TRUE(menuAction(panel, "By overlapping")->isChecked());
    // The trigger toggles the switch from off to on. The remembered sub-choice is overlapping, so
    // the third emission is 2 again.
    menuAction(panel, "Play in selection")->trigger();
    EXPECT_EQ(values(selections), (QList<int>{2, 0, 2}));

    // With play-in-selection on, a new sub-choice is reported at once, here as 1.
    menuAction(panel, "By intersection")->trigger();
    EXPECT_EQ(selections.last().at(0).toInt(), 1);
    // An unknown type is emitted as given but changes no setting, so selectionType() still answers
    // 1 from the step before.
    panel.setSelectionType(7);
    EXPECT_EQ(selections.last().at(0).toInt(), 7);
    EXPECT_EQ(panel.selectionType(), 1);
}

TEST(OrbPlayback, SelectionButtonCarriesTheMenuAndCanBeHidden)
{
    OrbPlayback panel;
    // The panel has to be shown, because isVisible is false for every child of a hidden window and
    // the checks below would mean nothing.
    panel.show();
    auto* selection = qobject_cast<QPushButton*>(buttonNamed(panel, "bSelection"));
    ASSERT_NE(selection->menu(), nullptr);
    // Four entries are the three choices plus the separator, which counts as an action too.
    EXPECT_EQ(selection->menu()->actions().size(), 4);
    EXPECT_TRUE(selection->menu()->actions().at(1)->isSeparator());
    panel.setSelectionButtonVisible(false);
    EXPECT_FALSE(selection->isVisible());
    // The call by name passes no argument, so it works only while the slot has a default value,
    // and that default must be true for the button to come back.
    QMetaObject::invokeMethod(&panel, "setSelectionButtonVisible");
    EXPECT_TRUE(selection->isVisible());
}

// Gives the grid row that a named widget of the panel occupies. The layout is asked rather than
// the geometry, so the answer is the fold itself and not pixel positions. The column and the spans
// are filled in as well but not used.
int rowOf(QWidget& panel, const char* name)
{
    auto* grid = panel.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    const int index = grid->indexOf(panel.findChild<QWidget*>(QLatin1String(name)));
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return row;
}

// The panel is as high as its buttons: its grid has no margins (the style's default margins would
// cut the buttons off at the bottom) and no spacing.
TEST(OrbPlayback, ButtonsFitWholeInsideTheGridWithoutMargins)
{
    OrbPlayback panel;
    auto* grid = panel.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins());
    EXPECT_EQ(grid->spacing(), 0);
    panel.show();
    panel.resize(857, 40);
    // Lets pending resize and layout events run, so that the geometry read below is the final one.
    QCoreApplication::processEvents();
    // Hidden buttons are skipped, as the layout gives them no place.
    for (QAbstractButton* b : panel.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&panel))
            continue;
        // A button's own position is relative to its direct parent, which may be a group widget
        // inside the panel. It is mapped to panel coordinates before being compared with the
        // panel's rectangle.
        const QRect r(b->mapTo(&panel, QPoint(0, 0)), b->size());
        EXPECT_TRUE(panel.rect().contains(r)) << b->objectName().toStdString();
        // Lying inside the panel isn't enough, since a squeezed button would pass that too. Its
        // height must also reach its minimum.
        EXPECT_GE(b->height(), b->minimumHeight()) << b->objectName().toStdString();
    }
}

TEST(OrbPlayback, FoldsIntoTwoRowsWhenNarrow)
{
    OrbPlayback panel;
    panel.show();
    panel.resize(800, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOf(panel, "widgetRight"), 0);
    // The size hint follows the fold: 695 by 40 in one row, 377 by 80 in two. The widths tried
    // here lie around the one-row hint, with 600 below it and 700 just above.
    EXPECT_EQ(panel.sizeHint(), QSize(695, 40));

    panel.resize(600, 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOf(panel, "widgetRight"), 1);
    EXPECT_EQ(rowOf(panel, "widgetOther"), 1);
    EXPECT_EQ(panel.sizeHint(), QSize(377, 80));
    // The second row sits under the first: the right group below the left one.
    EXPECT_GE(panel.findChild<QWidget*>(QStringLiteral("widgetRight"))->y(), 40);

    // Widening must undo the fold, and both groups have to return to the first row.
    panel.resize(700, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOf(panel, "widgetRight"), 0);
    EXPECT_EQ(rowOf(panel, "widgetOther"), 0);
}

TEST(OrbPlayback, EachPanelFoldsOnItsOwnWidth)
{
    // A narrow panel must not make a wide one believe it is folded.
    OrbPlayback wide;
    OrbPlayback narrow;
    wide.show();
    narrow.show();
    wide.resize(900, 40);
    narrow.resize(500, 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOf(narrow, "widgetRight"), 1);
    EXPECT_EQ(rowOf(wide, "widgetRight"), 0);
    // Now the roles change: wide folds while narrow is already folded, then narrow unfolds while
    // wide stays folded. If the panels shared one fold flag, a change like this would be taken for
    // no change and be missed.
    wide.resize(600, 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOf(wide, "widgetRight"), 1);
    narrow.resize(800, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOf(narrow, "widgetRight"), 0);
}

TEST(OrbPlayback, ButtonsShowTheirPicturesAtFullSize)
{
    OrbPlayback panel;
    panel.show();
    panel.resize(857, 40);
    QCoreApplication::processEvents();
    const struct
    {
        const char* name;
        QSize size;
    } cases[] = {{"bToBegin", {54, 40}}, {"bBackward", {60, 40}}, {"bPause", {41, 40}}, {"bGoto", {52, 40}}};
    for (const auto& c : cases)
        EXPECT_EQ(buttonNamed(panel, c.name)->size(), c.size) << c.name;
    // The pause picture differs when checked, held down and plain.
    const QIcon icon = buttonNamed(panel, "bPause")->icon();
    const QImage plain = icon.pixmap(QSize(41, 40), QIcon::Normal, QIcon::Off).toImage();
    const QImage checked = icon.pixmap(QSize(41, 40), QIcon::Active, QIcon::Off).toImage();
    const QImage down = icon.pixmap(QSize(41, 40), QIcon::Normal, QIcon::On).toImage();
    EXPECT_NE(plain, checked);
    EXPECT_NE(plain, down);
    const QIcon avi = buttonNamed(panel, "bSaveAvi")->icon();
    EXPECT_NE(avi.pixmap(QSize(52, 40), QIcon::Disabled, QIcon::Off).toImage(),
              avi.pixmap(QSize(52, 40), QIcon::Normal, QIcon::Off).toImage());
}

// A message handler is a plain function without captures, so the handler to forward to and the
// collected texts are kept in globals.
QtMessageHandler g_previous = nullptr;
QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Warnings are kept here and not passed on, while other messages still reach the former
    // handler. The null check covers a message that arrives before g_previous has been assigned.
    if (type == QtWarningMsg)
        g_warnings.append(text);
    else if (g_previous)
        g_previous(type, context, text);
}

TEST(OrbPlayback, IgnoresClicksFromOtherSenders)
{
    OrbPlayback panel;
    QSignalSpy states(&panel, &OrbPlayback::stateChanged);
    QPushButton stranger;
    // The stranger has the name of a real button but is a plain QPushButton, so the slot must
    // judge its sender by type and not by name.
    stranger.setObjectName(QStringLiteral("bPlay"));
    QObject::connect(&stranger, SIGNAL(clicked()), &panel, SLOT(slot_buttonClicked()));
    // The list is shared by the whole file and is emptied first, so only warnings from this click
    // count.
    g_warnings.clear();
    g_previous = qInstallMessageHandler(collect);
    stranger.click();
    // The former handler goes back before the checks, so later warnings aren't collected here.
    qInstallMessageHandler(g_previous);
    EXPECT_EQ(states.count(), 0);
    EXPECT_TRUE(g_warnings.contains(QStringLiteral("sender isn't OrbBitmapButton*")));
}

} // namespace
