// The small widgets: bitmap button, slide show, sound button, progress pie, tab panel, portal.
#include "tests/widgets/suitelook.h"

#include "widgets/controls/orbbitmapbutton.h"
#include "widgets/controls/orbportal.h"
#include "widgets/controls/orbprogresspie.h"
#include "widgets/controls/orbslideshow.h"
#include "widgets/controls/orbsoundbutton.h"
#include "widgets/controls/orbtabpanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

using orbtest::isBluish;

namespace {

// A pixmap's pixels are undefined until it is filled. With a single colour throughout, one sampled
// pixel is enough to tell which picture was painted.
QPixmap solid(const QColor& c, QSize size = QSize(20, 20))
{
    QPixmap pix(size);
    pix.fill(c);
    return pix;
}

// ---- bitmap button ----

TEST(OrbBitmapButton, PaintsThePictureOfItsModeAndState)
{
    // The constructor files red under Normal and Off, so the four colours stand for four distinct
    // mode and state pairs, and a wrong choice of pair shows up as a wrong colour.
    QIcon icon(solid(Qt::red));
    icon.addPixmap(solid(Qt::green), QIcon::Normal, QIcon::On);
    icon.addPixmap(solid(Qt::blue), QIcon::Active, QIcon::Off);
    icon.addPixmap(solid(Qt::yellow), QIcon::Disabled, QIcon::Off);
    OrbBitmapButton button(icon);
    button.resize(40, 30);
    auto colourNow = [&button] { return button.grab().toImage().pixelColor(20, 15); };

    EXPECT_EQ(colourNow(), QColor(Qt::red));
    // Holding the button down selects the On state in Normal mode. Being checked, further down,
    // selects Active mode with the Off state instead, so the two conditions must not be merged.
    button.setDown(true);
    EXPECT_EQ(colourNow(), QColor(Qt::green));
    button.setDown(false);
    button.setCheckable(true);
    button.setChecked(true);
    EXPECT_EQ(colourNow(), QColor(Qt::blue));
    // Unchecked first, so that being disabled is the one condition left to choose the picture.
    button.setChecked(false);
    button.setEnabled(false);
    EXPECT_EQ(colourNow(), QColor(Qt::yellow));
}

TEST(OrbBitmapButton, StretchesOrKeepsTheAspectRatio)
{
    OrbBitmapButton button(QIcon(solid(Qt::red, QSize(10, 10))));
    button.resize(40, 20);
    EXPECT_EQ(button.sizeHint(), QSize(30, 30));
    EXPECT_EQ(button.grab().toImage().pixelColor(35, 10), QColor(Qt::red));
    // A square picture fitted into 40 by 20 becomes 20 by 20. Column 35 is then outside it, while
    // column 10 is covered whether the picture starts at the left edge or is centred over columns
    // 10 to 29.
    button.setKeepAspectRatio(true);
    EXPECT_TRUE(button.property("keepAspectRatio").toBool());
    EXPECT_NE(button.grab().toImage().pixelColor(35, 10), QColor(Qt::red));
    EXPECT_EQ(button.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
}

TEST(OrbBitmapButton, MenuArrowIsWhiteInTheCorner)
{
    // The black picture has the same size and shape as the button and fills it, so a white pixel
    // can come from nothing but the arrow.
    OrbBitmapButton button(QIcon(solid(Qt::black, QSize(60, 40))));
    button.resize(60, 40);
    QMenu menu;
    button.setMenu(&menu);
    const QImage img = button.grab().toImage();
    // The arrow spans (41, 26) to (51, 31); its wide top edge is white.
    EXPECT_EQ(img.pixelColor(46, 27), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(30, 20), QColor(Qt::black));
}

TEST(OrbBitmapButton, DefaultPictureIsTheUnknownResource)
{
    OrbBitmapButton button;
    EXPECT_FALSE(button.icon().isNull());
    // value(0) yields an invalid size for an empty list, so an icon without pictures fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(button.icon().availableSizes().value(0), QSize(48, 48));
}

// ---- slide show ----

class SlideShowTest : public ::testing::Test
{
protected:
    // Runs the timer's slot by name and at once, so a test can make a tick without an event loop.
    // The name is looked up at run time: renaming the slot would still compile but would no longer
    // tick.
    static void tick(OrbSlideShow& show)
    {
        QMetaObject::invokeMethod(&show, "slotTimeout", Qt::DirectConnection);
    }
    // Grabbing paints the widget. While the show's timer runs, this call is therefore a step of
    // the show and not just a reading, and calling it twice gives two different slides.
    static QColor shown(OrbSlideShow& show) { return show.grab().toImage().pixelColor(5, 5); }
};

TEST_F(SlideShowTest, EachPaintWhileTheTimerRunsShowsTheNextSlideAndWraps)
{
    OrbSlideShow show(nullptr, 1000);
    show.resize(20, 20);
    show.setPixmaps({solid(Qt::red), solid(Qt::green), solid(Qt::blue)});
    // The index starts at 0 and moves on before the slide is drawn, so red is not the first colour
    // seen: four paints give indexes 1, 2, 0 and 1.
    const QColor expected[] = {Qt::green, Qt::blue, Qt::red, Qt::green};
    for (const QColor& c : expected)
        EXPECT_EQ(shown(show), c);
    EXPECT_EQ(show.currentIndex(), 1);
}

TEST_F(SlideShowTest, PaintsWithTheTimerStoppedNeverAdvanceTheShow)
{
    OrbSlideShow show(nullptr, 1000);
    // A running timer is what lets a paint advance the show, so it has to be stopped before the
    // first grab for the index to stay at 0.
    show.stop();
    show.resize(20, 20);
    show.setPixmaps({solid(Qt::red), solid(Qt::green)});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shown(show), QColor(Qt::red));
    EXPECT_EQ(show.currentIndex(), 0);
    // Stepping by hand still works with the timer stopped, and the grab after it shows index 1
    // without moving further.
    show.next();
    EXPECT_EQ(shown(show), QColor(Qt::green));
}

TEST_F(SlideShowTest, OneSlideIgnoresTicksAndStepsBothWays)
{
    OrbSlideShow show;
    EXPECT_EQ(show.interval(), 300);
    EXPECT_EQ(show.currentIndex(), -1);
    show.next(); // no slides: only repaints
    EXPECT_EQ(show.currentIndex(), -1);
    show.addPixmap(solid(Qt::red));
    // With a single slide there is nowhere to go, so the tick leaves the index at 0.
    tick(show);
    EXPECT_EQ(show.currentIndex(), 0);
    show.addPixmap(solid(Qt::green));
    show.addPixmap(solid(Qt::blue));
    // Stepping back from index 0 wraps to the last of the three slides, index 2, and the step
    // forward from there wraps to 0 again.
    show.previous();
    EXPECT_EQ(show.currentIndex(), 2);
    show.next();
    EXPECT_EQ(show.currentIndex(), 0);
    show.setInterval(50);
    EXPECT_EQ(show.interval(), 50);
    // Clearing returns the index to -1, the same value as before the first slide was added.
    show.clear();
    EXPECT_EQ(show.currentIndex(), -1);
    EXPECT_EQ(show.sizeHint(), QSize(150, 150));
}

TEST_F(SlideShowTest, TimerAdvancesTheShowByItself)
{
    OrbSlideShow show(nullptr, 20);
    show.setPixmaps({solid(Qt::red), solid(Qt::green)});
    show.resize(20, 20);
    show.show(); // a tick repaints, and only a painted show advances
    QTimer stop;
    QEventLoop loop;
    // Bounds the loop, so the test ends even if the show stands still. At 20 ms per tick there is
    // time for about six changes. The check asks for two, which leaves room for a slow machine.
    QTimer::singleShot(130, &loop, &QEventLoop::quit);
    int changes = 0;
    int last = show.currentIndex();
    QTimer watch;
    // Counts changes by sampling the index. With two slides, two advances between samples would
    // bring back the old index and be missed, so the 5 ms sampling has to be faster than the 20 ms
    // tick.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (show.currentIndex() != last) {
            ++changes;
            last = show.currentIndex();
        }
    });
    watch.start(5);
    loop.exec();
    EXPECT_GE(changes, 2);
}

// ---- sound button ----

TEST(OrbSoundButton, GoNextCyclesTwoOffOneWithTheirPictures)
{
    OrbSoundButton button;
    EXPECT_EQ(button.size(), QSize(93, 25));
    EXPECT_EQ(button.position(), OrbSoundButton::FirstChannel);
    EXPECT_EQ(button.currentIndex(), 0);
    EXPECT_EQ(button.pixmaps().size(), 3);
    for (const QPixmap& pix : button.pixmaps())
        EXPECT_EQ(pix.size(), QSize(93, 25));

    QSignalSpy spy(&button, &OrbSoundButton::channelChanged);
    // The order is first channel, second channel, off, and each position has its own slide index,
    // so the position and the picture are checked together at every step.
    const std::pair<OrbSoundButton::Position, int> steps[] = {
        {OrbSoundButton::SecondChannel, 1}, {OrbSoundButton::SoundOff, 2}, {OrbSoundButton::FirstChannel, 0}};
    for (const auto& [position, slide] : steps) {
        button.goNext();
        // takeFirst removes the record it returns, so the next round reads the signal of its own
        // step.
        EXPECT_EQ(spy.takeFirst().at(0).value<OrbSoundButton::Position>(), position);
        EXPECT_EQ(button.currentIndex(), slide);
    }
    // Going back from slide 0 wraps to slide 2 and is reported like a forward step.
    button.goPrevious();
    EXPECT_EQ(spy.takeFirst().at(0).value<OrbSoundButton::Position>(), OrbSoundButton::SoundOff);
    EXPECT_EQ(button.currentIndex(), 2);
}

TEST(OrbSoundButton, SetPositionStepsSilentlyThenReportsOnce)
{
    OrbSoundButton button;
    QSignalSpy spy(&button, &OrbSoundButton::channelChanged);
    // The button is already at this position, yet the call still reports once. Callers can rely on
    // a signal even when nothing changes.
    button.setPosition(OrbSoundButton::FirstChannel);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).value<OrbSoundButton::Position>(), OrbSoundButton::FirstChannel);
    EXPECT_EQ(button.currentIndex(), 0);

    // Off is two forward steps away from the first channel. The spy must hold one signal, for the
    // final position, and none for a channel passed on the way.
    button.setPosition(OrbSoundButton::SoundOff);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).value<OrbSoundButton::Position>(), OrbSoundButton::SoundOff);
    EXPECT_EQ(button.currentIndex(), 2);

    // A value no step reaches is ignored rather than looped on.
    button.setPosition(OrbSoundButton::Position(7));
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(button.position(), OrbSoundButton::SoundOff);
}

TEST(OrbSoundButton, PressActionAndShortcutStepIt)
{
    OrbSoundButton button;
    QSignalSpy spy(&button, &OrbSoundButton::channelChanged);
    // The press carries the right button, so stepping must not be limited to the left one.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    EXPECT_EQ(button.position(), OrbSoundButton::SecondChannel);
    EXPECT_EQ(button.action()->text(), QStringLiteral("SounButton Action"));
    // A shortcut works in Qt only after its action has been added to a widget, so the button has
    // to list its own action.
    EXPECT_TRUE(button.actions().contains(button.action()));
    button.setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    EXPECT_EQ(button.shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    button.action()->trigger();
    EXPECT_EQ(button.position(), OrbSoundButton::SoundOff);
    // One signal came from the press and one from the triggered action: both routes report in the
    // same way.
    EXPECT_EQ(spy.size(), 2);
}

// ---- progress pie ----

TEST(OrbProgressPie, SettersClampTheirValues)
{
    OrbProgressPie pie;
    EXPECT_EQ(pie.progress(), 30);
    EXPECT_EQ(pie.zeroAngle(), 90);
    EXPECT_EQ(pie.holeSize(), 0);
    EXPECT_EQ(pie.suffix(), QStringLiteral("Used"));
    EXPECT_EQ(pie.sizeHint(), QSize(100, 100));
    EXPECT_TRUE(pie.font().bold());
    EXPECT_EQ(pie.penWidth(), 0);
    // Qt treats a pen of width 0 as cosmetic: its line stays one pixel wide whatever the painter's
    // scale.
    EXPECT_TRUE(pie.pen().isCosmetic());
    // Each row names a property, the value set and the value that must be read back. Values beyond
    // a limit are cut to it, 150 to 100 or 400 to 360, negative ones become 0, and those in range
    // are kept.
    const struct
    {
        const char* property;
        int value;
        int stored;
    } cases[] = {{"progress", 150, 100}, {"progress", -5, 0}, {"progress", 42, 42},   {"zeroAngle", 400, 360},
                 {"zeroAngle", -1, 0},   {"holeSize", -1, 0}, {"holeSize", 101, 100}, {"penWidth", 3, 3}};
    for (const auto& c : cases) {
        // Setting by name goes through Qt's property system, so the declared property is tested
        // along with its setter. An unknown name would only create a dynamic property that returns
        // the raw value.
        pie.setProperty(c.property, c.value);
        EXPECT_EQ(pie.property(c.property).toInt(), c.stored) << c.property << " " << c.value;
    }
}

class ProgressPiePaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixed size makes the pixel positions in the tests meaningful, and hidden text cannot
        // cover them. The used part is blue and the free part red, so comparing two channels tells
        // them apart even where shading changes the exact colour.
        pie.resize(120, 120);
        pie.setShowText(false);
        pie.setBusyColor(QColor(0, 0, 200));
        pie.setFreeColor(QColor(200, 0, 0));
    }
    QImage picture() { return pie.grab().toImage(); }

    OrbProgressPie pie;
};

// The first row at the given column that is not the black background.
int firstPaintedRow(const QImage& img, int x)
{
    // Brightness up to 30 still counts as background, and -1 means that the column holds nothing
    // brighter.
    for (int y = 0; y < img.height(); ++y)
        if (orbtest::brightness(img.pixelColor(x, y)) > 30)
            return y;
    return -1;
}

TEST_F(ProgressPiePaint, HalfUsedIsTheUpperHalfLiftedAboveTheLowerHalf)
{
    pie.setProgress(50);
    const QImage img = picture();
    const QColor top = img.pixelColor(60, 25), bottom = img.pixelColor(60, 95);
    EXPECT_GT(top.blue(), top.red() + 60);
    EXPECT_GT(bottom.red(), bottom.blue() + 60);
    // The used part stands a tenth of the height above the free part.
    pie.setProgress(100);
    // Full and empty pies are measured in the same column, so the difference between their top
    // rows is the lift alone.
    const int busyTop = firstPaintedRow(picture(), 60);
    pie.setProgress(0);
    const int freeTop = firstPaintedRow(picture(), 60);
    // The order of the integer arithmetic matters: 9 * 116 / 10 is 104, which leaves a gap of 12
    // rows, while 116 / 10 would give 11.
    EXPECT_EQ(freeTop - busyTop, 116 - 9 * 116 / 10);
}

TEST_F(ProgressPiePaint, FullAndEmptyDrawOnlyOnePart)
{
    pie.setProgress(150);
    QImage img = picture();
    // This point lies in the lower part, which is free at 50. Blue here shows that the used part
    // now covers the whole pie; 150 is treated as 100 and, below, -5 as 0.
    EXPECT_GT(img.pixelColor(80, 95).blue(), 100);
    EXPECT_LT(img.pixelColor(80, 95).red(), 100);
    pie.setProgress(-5);
    img = picture();
    EXPECT_GT(img.pixelColor(80, 95).red(), 100);
    EXPECT_LT(img.pixelColor(80, 95).blue(), 100);
}

TEST_F(ProgressPiePaint, HoleLeavesTheMiddleEmpty)
{
    pie.setProgress(50);
    // The same point is sampled first without a hole. This proves that the pie normally covers it,
    // so the drop in blue afterwards is due to the hole.
    const QColor solidMiddle = picture().pixelColor(60, 45);
    pie.setHoleSize(60);
    const QColor ringMiddle = picture().pixelColor(60, 45);
    EXPECT_GT(solidMiddle.blue(), 100);
    EXPECT_LT(ringMiddle.blue(), 60);
}

TEST_F(ProgressPiePaint, TextFollowsTheHeightUnlessResizedByHand)
{
    pie.setShowText(true);
    // The picture is discarded: painting is what fits the font to the height, so the size can be
    // read only after a grab.
    picture();
    const int automatic = pie.font().pointSize();
    // This works out as 116 * 0.25, that is 29 points.
    EXPECT_EQ(automatic, int((119 - 2 * 0 - 3) * 0.25));
    // From here on a repaint must leave the font alone, so the 7 points set by hand survive the
    // next grab.
    pie.setTextManualResize(true);
    QFont f = pie.font();
    f.setPointSize(7);
    pie.setFont(f);
    picture();
    EXPECT_EQ(pie.font().pointSize(), 7);
}

// ---- tab panel ----

TEST(OrbTabPanel, ButtonsArePositionedFirstMiddleLastOrOnly)
{
    OrbTabPanel panel;
    OrbTabPanelButton* a = panel.createButton(QStringLiteral("Archive"));
    EXPECT_EQ(a->rowPosition(), OrbStyleOptionPanelButton::Only);
    // Adding a button also updates the ones already there: the first changes from Only to First
    // without being touched itself.
    OrbTabPanelButton* b = panel.createButton(QStringLiteral("Suffered"));
    OrbTabPanelButton* c = panel.createButton(QIcon(solid(Qt::red)), QStringLiteral("On-Line"));
    EXPECT_EQ(panel.buttonsNumber(), 3);
    EXPECT_EQ(a->rowPosition(), OrbStyleOptionPanelButton::First);
    EXPECT_EQ(b->rowPosition(), OrbStyleOptionPanelButton::Middle);
    EXPECT_EQ(c->rowPosition(), OrbStyleOptionPanelButton::Last);
    // With the middle button gone, the remaining two must still read First and Last, and the last
    // one moves down to index 1.
    panel.removeButton(b, true);
    EXPECT_EQ(panel.buttonsNumber(), 2);
    EXPECT_EQ(a->rowPosition(), OrbStyleOptionPanelButton::First);
    EXPECT_EQ(c->rowPosition(), OrbStyleOptionPanelButton::Last);
    EXPECT_EQ(panel.button(1), c);
    // An index past either end gives null, so callers can probe without checking the count first.
    EXPECT_EQ(panel.button(2), nullptr);
    EXPECT_EQ(panel.button(-1), nullptr);
    OrbTabPanelButton stranger(QStringLiteral("x"), nullptr);
    panel.removeButton(&stranger, true); // not in the panel: ignored
    EXPECT_EQ(panel.buttonsNumber(), 2);
    EXPECT_EQ(stranger.rowPosition(), OrbStyleOptionPanelButton::Only);
}

TEST(OrbTabPanel, ButtonDeletedByItsOwnerLeavesThePanel)
{
    OrbTabPanel panel;
    panel.createButton(QStringLiteral("a"));
    // The button is deleted directly instead of through removeButton. The panel has to notice this
    // by itself, or it would keep a dangling pointer and a wrong count; the survivor also becomes
    // Only.
    delete panel.createButton(QStringLiteral("b"));
    EXPECT_EQ(panel.buttonsNumber(), 1);
    EXPECT_EQ(panel.button(0)->rowPosition(), OrbStyleOptionPanelButton::Only);
}

TEST(OrbTabPanel, EmptyPanelPaintsNothing)
{
    OrbTabPanel panel;
    panel.resize(80, 26);
    QImage img(80, 26, QImage::Format_ARGB32_Premultiplied);
    // Magenta marks the pixels that nobody has painted.
    img.fill(Qt::magenta);
    // Empty render flags leave out the window background and the child widgets, so what reaches
    // the image is the panel's own painting. The second render therefore shows the panel reacting
    // to having a button, not the button itself.
    panel.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(img.pixelColor(40, 13), QColor(Qt::magenta));
    panel.createButton(QStringLiteral("a"));
    panel.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_NE(img.pixelColor(1, 13), QColor(Qt::magenta));
}

TEST(OrbTabPanelButton, SizeHintFollowsTheContentsNotTheCurrentSize)
{
    OrbTabPanel panel;
    OrbTabPanelButton* text = panel.createButton(QStringLiteral("Suffered numbers"));
    const QSize hint = text->sizeHint();
    // Enlarging the button must not feed back into its hint, or a layout that asks again would let
    // it keep growing.
    text->resize(hint + QSize(50, 20));
    EXPECT_EQ(text->sizeHint(), hint);
    EXPECT_GT(hint.width(), text->fontMetrics().horizontalAdvance(QStringLiteral("Suffered numbers")));

    OrbTabPanelButton* icon = panel.createButton(QIcon(solid(Qt::red)), QString());
    const QSize iconHint = icon->sizeHint();
    EXPECT_EQ(iconHint.width(), iconHint.height() + 6);
}

TEST(OrbTabPanelButton, PopupIsShownCentredUnderTheButtonAndHiddenAgain)
{
    // Without a window frame the host's geometry is its visible area, and no title bar shifts the
    // positions compared below.
    QWidget host(nullptr, Qt::FramelessWindowHint);
    host.setGeometry(100, 100, 400, 100);
    OrbTabPanel panel(&host);
    OrbTabPanelButton* button = panel.createButton(QStringLiteral("Popup"));
    host.show();
    QWidget popup(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popup.resize(60, 40);
    button->setPopupWidget(&popup);
    EXPECT_TRUE(button->isCheckable());

    button->click();
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(popup.isVisible());
    const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
    // The 30 is half the popup's width of 60. For a button 80 wide, the popup would start 40 - 30
    // = 10 pixels right of the button's left edge, with its top at the button's bottom.
    EXPECT_EQ(popup.pos(), QPoint(corner.x() + button->width() / 2 - 30, corner.y()));

    button->click();
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(popup.isVisible());
}

TEST(OrbTabPanelButton, MenuNearTheRightEdgeEndsOnePixelInside)
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QWidget host(nullptr, Qt::FramelessWindowHint);
    // The host sits against the right edge of the desktop, so a menu wider than the button has no
    // room to open to the right and must be shifted left.
    host.setGeometry(desktop.right() - 60, 100, 60, 40);
    OrbTabPanel panel(&host);
    OrbTabPanelButton* button = panel.createButton(QStringLiteral("M"));
    host.show();
    QMenu menu;
    menu.addAction(QStringLiteral("A rather long menu entry to be wide"));
    button->setMenu(&menu);

    QPoint shownAt;
    bool checkedWhileOpen = false;
    // Queued before the click, because the click returns only after the menu has closed. The shot
    // fires while the menu is open, notes its position and the button's state, and closes it so
    // that the test can go on.
    QTimer::singleShot(0, &menu, [&] {
        shownAt = menu.pos();
        checkedWhileOpen = button->isChecked();
        menu.close();
    });
    button->click();
    EXPECT_TRUE(checkedWhileOpen);
    EXPECT_FALSE(button->isChecked()); // unchecked when the menu hid
    // On a desktop 1920 wide that starts at 0, the sum is 1919: the menu's last column is 1918,
    // one short of the screen's last column.
    EXPECT_EQ(shownAt.x() + menu.width(), desktop.x() + desktop.width() - 1);
}

// ---- portal ----

struct PortalCase
{
    // Becomes part of the generated test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    OrbPortal::AcpectRatio ratio;
    QSize portal;
    QRect viewport;
};

class PortalGeometry : public ::testing::TestWithParam<PortalCase>
{
};

TEST_P(PortalGeometry, ViewportKeepsItsRatioAndIsCentred)
{
    OrbPortal portal(nullptr, GetParam().ratio);
    portal.resize(GetParam().portal);
    // Qt holds back the resize event of a hidden widget until it is shown, so the viewport is read
    // after this call.
    portal.show();
    EXPECT_EQ(portal.viewport()->geometry(), GetParam().viewport);
}

// The viewport is the largest area of the ratio that fits, centred along the spare direction and
// rounded down. For 800 by 400 at 4x3 the width is 400 * 4 / 3 = 533 and the left edge (800 - 533)
// / 2 = 133. An unknown ratio is treated as 4x3.
INSTANTIATE_TEST_SUITE_P(
    Ratios, PortalGeometry,
    ::testing::Values(PortalCase{"Wide4x3", OrbPortal::Ratio4x3, {800, 400}, {133, 0, 533, 400}},
                      PortalCase{"Tall4x3", OrbPortal::Ratio4x3, {400, 800}, {0, 250, 400, 300}},
                      PortalCase{"Square3x2", OrbPortal::Ratio3x2, {600, 600}, {0, 100, 600, 400}},
                      PortalCase{"Wide5x3", OrbPortal::Ratio5x3, {1000, 300}, {250, 0, 500, 300}},
                      PortalCase{"UnknownIs4x3", OrbPortal::AcpectRatio(7), {800, 400}, {133, 0, 533, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrbPortal, ChangingTheRatioKeepsThePortalAndRefitsTheViewport)
{
    QWidget host;
    OrbPortal portal(&host);
    portal.setGeometry(10, 20, 800, 400);
    host.show();
    portal.setAspectRatio(OrbPortal::Ratio5x3);
    EXPECT_EQ(portal.geometry(), QRect(10, 20, 800, 400));
    EXPECT_EQ(portal.aspectRatio(), OrbPortal::Ratio5x3);
    // The width is 400 * 5 / 3 = 666 after rounding down, and the left edge (800 - 666) / 2 = 67.
    // The viewport is refitted at once, without a resize of the portal.
    EXPECT_EQ(portal.viewport()->geometry(), QRect(67, 0, 666, 400));
    EXPECT_EQ(portal.property("aspect_ratio").toInt(), int(OrbPortal::Ratio5x3));
}

TEST(OrbPortal, FrameStyleAndLineWidthAreTheViewports)
{
    OrbPortal portal;
    EXPECT_EQ(int(portal.portalFrameStyle()), 6);
    portal.setPortalFrameStyle(QFrame::Box);
    EXPECT_EQ(portal.portalFrameStyle(), QFrame::Box);
    portal.setPortalFrameLineWidth(3);
    EXPECT_EQ(portal.portalFrameLineWidth(), 3);
    portal.resize(400, 300);
    portal.show();
    // The frame takes space on both sides, hence the factor 2. These widths are read from the
    // portal itself, not through the portalFrame accessors used above.
    const int border = 2 * (portal.lineWidth() + portal.frameWidth());
    EXPECT_EQ(portal.sizeHint(), portal.viewport()->size() + QSize(border, border));
}

} // namespace
