// The frameless window and its title bar: titles, window buttons, content, dragging, device label.
#include "tests/widgets/suitelook.h"

#include "widgets/controls/orbbitmapbutton.h"
#include "widgets/controls/orbtabpanel.h"
#include "widgets/window/orbwindow.h"
#include "widgets/window/orbwindowtitle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>

namespace {

// The local and global points are passed separately and need not agree with where the widget
// really is. The drag tests rely on this to choose the global point freely.
void sendMouse(QWidget* target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &ev);
}

// The markup is kept for the label in the bar, while the window's own title, which the desktop
// shows as plain text, has the tags removed.
TEST(OrbWindow, TitleIsRichInTheBarAndPlainForTheDesktop)
{
    OrbWindow window;
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.orbWindowTitle()->title(), QStringLiteral("ZevizEviviv 0.1"));
    window.setWindowTitle(QStringLiteral("<i><b>Ostrovid</b> viewer</i>"));
    EXPECT_EQ(window.orbWindowTitle()->titleLabel()->text(), QStringLiteral("<i><b>Ostrovid</b> viewer</i>"));
    EXPECT_EQ(window.orbWindowTitle()->windowTitle(), QStringLiteral("<i><b>Ostrovid</b> viewer</i>"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ostrovid viewer"));
}

struct ButtonsCase
{
    const char* name;
    Qt::WindowFlags flags;
    bool minimize, maximize, close;
};

class WindowButtons : public ::testing::TestWithParam<ButtonsCase>
{
};

// With no flags all three buttons show. Once a hint is given, only what it asks for remains, and
// the close button follows the system menu hint: MinimizeOnly has no close button, MenuOnly has
// nothing else.
TEST_P(WindowButtons, FollowTheWindowFlags)
{
    OrbWindow window(nullptr, GetParam().flags);
    OrbWindowTitle* bar = window.orbWindowTitle();
    // isVisible is true only when the parents are shown too, so without this every expected true
    // would fail.
    window.show();
    EXPECT_EQ(bar->minimizeButton()->isVisible(), GetParam().minimize);
    EXPECT_EQ(bar->maximizeButton()->isVisible(), GetParam().maximize);
    EXPECT_EQ(bar->closeButton()->isVisible(), GetParam().close);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, WindowButtons,
    ::testing::Values(ButtonsCase{"Default", {}, true, true, true},
                      ButtonsCase{"MaximizeAndMenu", Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint,
                                  false, true, true},
                      ButtonsCase{"MinimizeOnly", Qt::WindowMinimizeButtonHint, true, false, false},
                      ButtonsCase{"MenuOnly", Qt::WindowSystemMenuHint, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrbWindow, WindowControlsCanBeHiddenTogether)
{
    OrbWindow window;
    window.show();
    window.setWindowControlsVisible(false);
    OrbWindowTitle* bar = window.orbWindowTitle();
    EXPECT_FALSE(bar->minimizeButton()->isVisible());
    EXPECT_FALSE(bar->maximizeButton()->isVisible());
    EXPECT_FALSE(bar->closeButton()->isVisible());
    window.setWindowControlsVisible(true);
    // The window was created without flags, so showing the controls again brings the close button
    // back.
    EXPECT_TRUE(bar->closeButton()->isVisible());
}

TEST(OrbWindow, ReplacedContentStaysAVisibleChild)
{
    OrbWindow window;
    auto* first = new QLabel(QStringLiteral("first"));
    auto* second = new QLabel(QStringLiteral("second"));
    window.setCentralWidget(first);
    window.show();
    EXPECT_EQ(window.centralWidget(), first);
    // Replacing the content takes the old widget out of the layout only. It keeps its parent and
    // stays visible, so a caller that no longer wants it has to hide or delete it. If it does
    // neither, the window deletes it at the end, as it does any child.
    window.setCentralWidget(second);
    EXPECT_EQ(window.centralWidget(), second);
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_TRUE(first->isVisible());
    // indexOf gives -1 for a widget that is not in the layout. The new content takes index 1.
    EXPECT_EQ(window.layout()->indexOf(first), -1);
    EXPECT_EQ(window.layout()->indexOf(second), 1);
}

TEST(OrbWindowTitle, BarBuildsItsPartsFromThePictures)
{
    OrbWindow window;
    OrbWindowTitle* bar = window.orbWindowTitle();
    EXPECT_EQ(bar->height(), 31);
    EXPECT_EQ(bar->minimumHeight(), 31);
    EXPECT_EQ(bar->minimizeButton()->size(), QSize(33, 31));
    EXPECT_EQ(bar->maximizeButton()->size(), QSize(28, 31));
    EXPECT_EQ(bar->closeButton()->size(), QSize(57, 31));
    EXPECT_EQ(bar->closeButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(bar->tabPanel()->height(), 26);
    EXPECT_EQ(bar->deviceLabel()->height(), 29);
    EXPECT_TRUE(bar->titleLabel()->font().bold());
    // The colour is read from the disabled group, so the title has to stay white there as well and
    // not fall back to the style's grey.
    EXPECT_EQ(bar->titleLabel()->palette().color(QPalette::Disabled, QPalette::WindowText),
              QColor(Qt::white));

    OrbTabPanelButton* file = bar->createButton(QStringLiteral("File"));
    bar->createButton(QIcon(QStringLiteral(":/Resources/unknown.png")), QStringLiteral("Help"));
    EXPECT_EQ(bar->buttonsNumber(), 2);
    EXPECT_EQ(bar->button(0), file);
    // The count drops from 2 to 1, leaving the Help button. The file pointer is not used after
    // this call.
    bar->removeButton(file, true);
    EXPECT_EQ(bar->buttonsNumber(), 1);

    auto* extra = new QLabel(QStringLiteral("extra"));
    bar->addCustomWidget(extra);
    EXPECT_TRUE(bar->isAncestorOf(extra));
    // The widget is taken back from the bar before the test deletes it, so the bar is not left
    // holding a widget that is gone.
    bar->removeCustomWidget(extra);
    delete extra;
}

TEST(OrbWindowTitle, BarPaintsHeadBackgroundAndTail)
{
    OrbWindow window;
    window.resize(900, 300);
    // The device label would otherwise be part of the grabbed image and could cover the pixels
    // compared below.
    window.orbWindowTitle()->setHiddenDevice(true);
    window.show();
    const QImage img = window.orbWindowTitle()->grab().toImage();
    const QImage head(QStringLiteral(":/Resources/title-head.png"));
    const QImage tail(QStringLiteral(":/Resources/title-tail.png"));
    // Guards against missing resources, where the comparison with the head would be between
    // meaningless colours.
    ASSERT_FALSE(head.isNull());
    EXPECT_EQ(img.pixelColor(12, 15), head.pixelColor(12, 15));
    // The tail is aligned to the right edge, so both pixels are counted from the right: 5 columns
    // in from the end of the bar and 5 from the end of the picture.
    EXPECT_EQ(img.pixelColor(img.width() - 5, 20), tail.pixelColor(tail.width() - 5, 20));
}

// Provides a shown, unmaximised window with its bar and title label. Both pointers are borrowed
// from the window and are valid as long as it lives.
class TitleDrag : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(700, 300);
        window.show();
        window.move(100, 100);
        bar = window.orbWindowTitle();
        label = bar->titleLabel();
    }

    OrbWindow window;
    OrbWindowTitle* bar = nullptr;
    QLabel* label = nullptr;
};

TEST_F(TitleDrag, DraggingTheTitleLabelMovesTheWindow)
{
    // The grip is the pressed point in the bar's coordinates, not the label's. The window is
    // placed so that this point lies under the mouse, which is why its expected position is the
    // global point minus the grip.
    const QPoint grip = label->mapTo(bar, QPoint(4, 5));
    sendMouse(label, QEvent::MouseButtonPress, QPoint(4, 5), QPoint(300, 200), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_TRUE(bar->isDragging());
    sendMouse(label, QEvent::MouseMove, QPoint(44, 25), QPoint(340, 220), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos(), QPoint(340, 220) - grip);
    sendMouse(label, QEvent::MouseButtonRelease, QPoint(44, 25), QPoint(340, 220), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_FALSE(bar->isDragging());
    // The button is up, so this move must leave the window where the drag ended, although its
    // global point is far away.
    sendMouse(label, QEvent::MouseMove, QPoint(90, 25), QPoint(600, 500), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.pos(), QPoint(340, 220) - grip);
}

// The tests on the label's events go in sequence, each step starting from the dragging state the
// one before left behind.
TEST_F(TitleDrag, LabelsDispatchByButtonStateNotByEventType)
{
    // A move with the left button held while not dragging starts the drag, as a press would.
    sendMouse(label, QEvent::MouseMove, QPoint(4, 5), QPoint(300, 200), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(bar->isDragging());
    // A press reported while dragging moves the window.
    sendMouse(label, QEvent::MouseButtonPress, QPoint(14, 5), QPoint(310, 200), Qt::LeftButton,
              Qt::LeftButton);
    // The grip is still the (4, 5) of the move that started the drag. The press at (14, 5) does
    // not replace it, only its global point counts.
    EXPECT_EQ(window.pos(), QPoint(310, 200) - label->mapTo(bar, QPoint(4, 5)));
    // Any event without the left button held ends it.
    sendMouse(label, QEvent::MouseButtonPress, QPoint(14, 5), QPoint(310, 200), Qt::RightButton,
              Qt::RightButton);
    EXPECT_FALSE(bar->isDragging());
    // A right-button press while not dragging does nothing.
    sendMouse(label, QEvent::MouseButtonPress, QPoint(4, 5), QPoint(300, 200), Qt::RightButton,
              Qt::RightButton);
    EXPECT_FALSE(bar->isDragging());
}

TEST_F(TitleDrag, TheDeviceLabelDragsToo)
{
    QLabel* device = bar->deviceLabel();
    const QPoint grip = device->mapTo(bar, QPoint(3, 3));
    sendMouse(device, QEvent::MouseButtonPress, QPoint(3, 3), QPoint(500, 150), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_TRUE(bar->isDragging());
    sendMouse(device, QEvent::MouseMove, QPoint(3, 3), QPoint(520, 160), Qt::NoButton, Qt::LeftButton);
    // The grip is taken through the label's own place in the bar, so the same formula holds as for
    // the title label.
    EXPECT_EQ(window.pos(), QPoint(520, 160) - grip);
}

TEST_F(TitleDrag, NothingMovesWhileMaximisedAndTheButtonToggles)
{
    // A maximised window refuses the drag at the press. The move after it has the left button held
    // too and would start a drag in a normal window, so it has to be refused as well.
    bar->maximizeButton()->click();
    EXPECT_TRUE(window.isMaximized());
    sendMouse(label, QEvent::MouseButtonPress, QPoint(4, 5), QPoint(300, 200), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_FALSE(bar->isDragging());
    const QPoint before = window.pos();
    sendMouse(label, QEvent::MouseMove, QPoint(44, 25), QPoint(340, 220), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos(), before);
    // The same button restores the window, since its action depends on the current state.
    bar->maximizeButton()->click();
    EXPECT_FALSE(window.isMaximized());
}

// The width is fixed at 350 whatever the name is, so a long name cannot widen the bar. The height
// is the one a plain QLabel with the same text would ask for.
TEST(DeviceLabel, SizeHintsAreThreeHundredFiftyWide)
{
    OrbWindowTitle::DeviceLabel label(QStringLiteral("Gate"));
    EXPECT_EQ(label.sizeHint().width(), 350);
    EXPECT_EQ(label.minimumSizeHint().width(), 350);
    EXPECT_EQ(label.sizeHint().height(), QLabel(QStringLiteral("Gate")).sizeHint().height());
}

TEST(DeviceLabel, LongNamesAreShortenedWithAnEllipsis)
{
    OrbWindowTitle::DeviceLabel label(QStringLiteral("Karn DVR sixteen channels, main entrance gate"));
    EXPECT_EQ(label.fittedHtml(5000),
              QStringLiteral("<H1>Karn DVR sixteen channels, main entrance gate</H1>"));
    // The exact cut depends on the font, so only its shape is checked: the start of the name, then
    // the dots inside the closing tag.
    const QString cut = label.fittedHtml(200);
    EXPECT_TRUE(cut.startsWith(QLatin1String("<H1>Karn")));
    EXPECT_TRUE(cut.endsWith(QLatin1String("...</H1>")));
    // The full text is 45 characters plus 9 for the tags, 54 in all. Under 50 leaves at most 37
    // characters of the name beside the three dots.
    EXPECT_LT(cut.size(), 50);
    // Too narrow even for the ellipsis: the ellipsis alone, and painting still ends.
    EXPECT_EQ(label.fittedHtml(2), QStringLiteral("<H1>...</H1>"));
    label.resize(10, 29);
    // grab paints the label at once, so a shortening loop that never ended at this width would
    // hang the test here.
    EXPECT_FALSE(label.grab().isNull());
}

TEST(DeviceLabel, NameToolTipAndHiding)
{
    OrbWindow window;
    OrbWindowTitle* bar = window.orbWindowTitle();
    window.show();
    bar->setDeviceName(QStringLiteral("Yard"));
    bar->setDeviceToolTip(QStringLiteral("10.0.0.8:5049"));
    EXPECT_EQ(bar->deviceLabel()->text(), QStringLiteral("Yard"));
    EXPECT_EQ(bar->deviceLabel()->toolTip(), QStringLiteral("10.0.0.8:5049"));
    // The label is visible once the window is shown and a name is set, which makes the check after
    // hiding meaningful.
    EXPECT_TRUE(bar->deviceLabel()->isVisible());
    bar->setHiddenDevice(true);
    EXPECT_FALSE(bar->deviceLabel()->isVisible());
}

} // namespace
