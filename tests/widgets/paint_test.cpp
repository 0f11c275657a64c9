// The style's painting routines, each drawn into an image with a hand-made style option and
// sampled at a few pixels where the routine's shapes and colours are unambiguous.
#include "tests/widgets/suitelook.h"

#include "widgets/style/orbstyle.h"
#include "widgets/style/orbstyleoption.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QPainter>
#include <QStyleOption>

using orbtest::brightness;
using orbtest::colorDistance;
using orbtest::isBluish;

namespace {

// Paints single elements of the style into small images and reads a few pixels back, with no
// widget involved. A test fills in a style option, a helper of the fixture floods an image with
// magenta, lets the style draw over it and returns the image. A pixel that is still exactly
// magenta was not painted, which is how gaps, round corners and empty results are checked. Painted
// pixels are compared with the palette's colours, exactly or within a distance, or by brightness
// where gradients make exact values awkward. Options and expected colours share the palette that
// SetUp takes from the style.
const QColor kBackground(255, 0, 255); // never a colour of the suite

// Google Test builds a new fixture for each test, so style and palette start fresh and nothing
// carries over between tests. The drawing helpers pass a null widget, which leaves the style with
// just the option to go by.
class StylePaint : public ::testing::Test
{
protected:
    // Runs before the test body. option() and color() both read palette, so without this step they
    // would work with a default palette instead of the style's own.
    void SetUp() override { palette = style.standardPalette(); }

    // The background is opaque, so the premultiplied format stores it unchanged and untouched()
    // can compare it exactly.
    QImage canvas(int w, int h) const
    {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(kBackground);
        return img;
    }

    // Fields other than rect, state and palette keep the defaults of the Option type, so a test
    // that draws text sets the font metrics itself. The state given replaces the default and is
    // not added to it: passing State_Raised alone describes a disabled element.
    template <typename Option>
    Option option(const QRect& rect, QStyle::State state = QStyle::State_Enabled) const
    {
        Option opt;
        opt.rect = rect;
        opt.state = state;
        opt.palette = palette;
        return opt;
    }

    // The size is that of the image and is independent of opt.rect. A larger image leaves a margin
    // in which paint outside the rectangle becomes visible.
    QImage primitive(QStyle::PrimitiveElement pe, const QStyleOption& opt, QSize size) const
    {
        QImage img = canvas(size.width(), size.height());
        QPainter p(&img);
        style.drawPrimitive(pe, &opt, &p, nullptr);
        return img;
    }

    // Same procedure as primitive(), for control elements. The option is passed by its base class,
    // and the style recovers the concrete type from the option itself.
    QImage control(QStyle::ControlElement ce, const QStyleOption& opt, QSize size) const
    {
        QImage img = canvas(size.width(), size.height());
        QPainter p(&img);
        style.drawControl(ce, &opt, &p, nullptr);
        return img;
    }

    // The option's subControls field tells the style which parts to draw, so callers set it before
    // they come here.
    QImage complex(QStyle::ComplexControl cc, const QStyleOptionComplex& opt, QSize size) const
    {
        QImage img = canvas(size.width(), size.height());
        QPainter p(&img);
        style.drawComplexControl(cc, &opt, &p, nullptr);
        return img;
    }

    // Reads the active group. Tests of disabled elements ask the palette for the disabled group
    // directly.
    QColor color(QPalette::ColorRole role) const { return palette.color(QPalette::Active, role); }

    // Besides drawing, the tests ask it for sub-control and sub-element rectangles, so that sample
    // points follow the font and the layout instead of being fixed numbers.
    OrbStyle style;
    QPalette palette;
};

// The comparison is exact, so a pixel that an antialiased edge has tinted slightly already counts
// as painted. The point must lie inside the image: outside it Qt returns an invalid colour, which
// would read as painted.
bool untouched(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y) == kBackground;
}

// Looks at the whole image, margins included, and stops at the first painted pixel.
bool blank(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!untouched(img, x, y))
                return false;
    return true;
}

// ---- frames and panels ----

TEST_F(StylePaint, FocusRectIsTranslucentHighlightWithDarkerEdge)
{
    // The focus rectangle and the rubber band are expected to look the same, so one option serves
    // both and the loop repeats the same checks on each image.
    const auto opt = option<QStyleOption>(QRect(0, 0, 20, 20));
    for (QImage img : {primitive(QStyle::PE_FrameFocusRect, opt, {20, 20}),
                       control(QStyle::CE_RubberBand, opt, {20, 20})}) {
        const QColor highlight = color(QPalette::Highlight);
        // The rectangle (1, 0, 18, 19): its outline covers columns 1 to 19 and rows 0 to 19.
        EXPECT_TRUE(untouched(img, 0, 10));
        // darker(200) halves the brightness of the highlight. The distance of 2 leaves room for
        // rounding.
        EXPECT_LE(colorDistance(img.pixelColor(1, 10), highlight.darker(200)), 2);
        EXPECT_LE(colorDistance(img.pixelColor(19, 10), highlight.darker(200)), 2);
        EXPECT_LE(colorDistance(img.pixelColor(10, 0), highlight.darker(200)), 2);
        EXPECT_LE(colorDistance(img.pixelColor(10, 19), highlight.darker(200)), 2);
        // The inside is the highlight at alpha 80 of 255, about 31 percent, over magenta. The
        // expected value is made by painting that colour on a single background pixel, so it goes
        // through the same blending as the real drawing and no formula has to be repeated here.
        QColor over = highlight;
        over.setAlpha(80);
        QImage expect(1, 1, QImage::Format_ARGB32_Premultiplied);
        expect.fill(kBackground);
        // The temporary painter is destroyed at the end of this statement, so the pixel is
        // finished before the next line reads it.
        QPainter(&expect).fillRect(0, 0, 1, 1, over);
        EXPECT_LE(colorDistance(img.pixelColor(10, 10), expect.pixelColor(0, 0)), 2);
    }
}

TEST_F(StylePaint, FrameRaisedLightsTheTopLeftSunkenTheBottomRight)
{
    // These states replace the default, so neither frame carries State_Enabled. In an image 40
    // rows high the samples at rows 1 and 38 sit one pixel in from the outer rows 0 and 39.
    const QImage raised =
        primitive(QStyle::PE_Frame, option<QStyleOption>({0, 0, 60, 40}, QStyle::State_Raised), {60, 40});
    const QImage sunken =
        primitive(QStyle::PE_Frame, option<QStyleOption>({0, 0, 60, 40}, QStyle::State_Sunken), {60, 40});
    // The panel is filled with the window colour.
    EXPECT_EQ(raised.pixelColor(30, 20), color(QPalette::Window));
    // Raised: the inner top edge is lit and the inner bottom edge is not.
    EXPECT_GT(brightness(raised.pixelColor(30, 1)), brightness(raised.pixelColor(30, 38)) + 15);
    // Sunken: the bottom-right edge in darkened light, the top-left in dark.
    EXPECT_GT(brightness(sunken.pixelColor(30, 38)), brightness(sunken.pixelColor(30, 1)));
    // The same comparison for the sides: columns 1 and 58 are one pixel in from the edges of a
    // frame 60 wide.
    EXPECT_GT(brightness(sunken.pixelColor(58, 20)), brightness(sunken.pixelColor(1, 20)));
}

// The frame must leave its middle alone, since whatever fills the edit field is drawn separately
// and would otherwise be covered.
TEST_F(StylePaint, LineEditFrameIsARingAroundAnUntouchedMiddle)
{
    const QImage img =
        primitive(QStyle::PE_FrameLineEdit, option<QStyleOptionFrame>({0, 0, 80, 24}), {80, 24});
    EXPECT_TRUE(untouched(img, 40, 12));
    // Rows 1 and 22 are one pixel inside the top and bottom of the 24 rows, so both horizontal
    // sides of the ring are hit.
    EXPECT_FALSE(untouched(img, 40, 1));
    EXPECT_FALSE(untouched(img, 40, 22));
    // Dark at the top-left end of the gradient, light at the bottom-right.
    EXPECT_LT(brightness(img.pixelColor(10, 1)), brightness(img.pixelColor(70, 22)));
}

TEST_F(StylePaint, MenuFrameAndMenuBarPanel)
{
    // The sample is in the centre, which shows that this element fills its whole rectangle and
    // does not just outline it.
    const QImage frame = primitive(QStyle::PE_FrameMenu, option<QStyleOption>({0, 0, 10, 10}), {10, 10});
    EXPECT_EQ(frame.pixelColor(5, 5), color(QPalette::Light));
    // Row 9 is the last of ten: the panel is window colour with a light line along its bottom.
    const QImage bar = primitive(QStyle::PE_PanelMenuBar, option<QStyleOption>({0, 0, 30, 10}), {30, 10});
    EXPECT_EQ(bar.pixelColor(15, 4), color(QPalette::Window));
    EXPECT_EQ(bar.pixelColor(15, 9), color(QPalette::Light));
}

TEST_F(StylePaint, TabPanelFrameHasSquareTopAndRoundBottomCorners)
{
    // This element number belongs to OrbStyle and not to QStyle, but it goes through the same
    // drawPrimitive call.
    const QImage img =
        primitive(OrbStyle::PE_OrbTabPanelFrame, option<QStyleOption>({0, 0, 60, 30}), {60, 30});
    EXPECT_EQ(img.pixelColor(30, 15), color(QPalette::Window));
    EXPECT_FALSE(untouched(img, 0, 0));
    EXPECT_FALSE(untouched(img, 59, 0));
    // A round corner does not reach the outermost pixel, so (0, 29) and (59, 29) keep the
    // background, while the square top corners above are painted.
    EXPECT_TRUE(untouched(img, 0, 29));
    EXPECT_TRUE(untouched(img, 59, 29));
}

TEST_F(StylePaint, GroupBoxFrameStartsAtTheMiddleOfTheLabel)
{
    // The label's size depends on its text and font, so both are set before the style is asked for
    // the rectangle. Frame and label are both requested, because the frame's position is derived
    // from the label.
    auto opt = option<QStyleOptionGroupBox>({0, 0, 120, 80});
    opt.text = QStringLiteral("Cameras");
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.fontMetrics = QFontMetrics(QApplication::font());
    const QRect label = style.subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, nullptr);
    // Keeps the sample row below inside the image: a height of 7 gives top = 3, and top - 3 is
    // then row 0.
    ASSERT_GT(label.height(), 6);
    const QImage img = complex(QStyle::CC_GroupBox, opt, {120, 80});
    // The frame's upper edge runs at half the label's height. With a label 16 high, top is 8: row
    // 5 at the left edge is still background and row 28 is on the frame's side line.
    const int top = label.height() / 2;
    EXPECT_TRUE(untouched(img, 0, top - 3));
    EXPECT_FALSE(untouched(img, 0, top + 20));
    EXPECT_FALSE(untouched(img, 119, top + 20));
    // The label's rounded badge is filled with the darkened highlight.
    EXPECT_TRUE(isBluish(img.pixelColor(label.left() + 3, label.center().y())) ||
                isBluish(img.pixelColor(label.right() - 3, label.center().y())));
}

// ---- buttons ----

TEST_F(StylePaint, PushButtonFocusShowsAHighlightRimAroundTheBevel)
{
    // The button is drawn twice from one option that differs just in the focus flag, so a
    // difference between the images comes from the focus.
    auto opt = option<QStyleOptionButton>({0, 0, 80, 30}, QStyle::State_Enabled | QStyle::State_Raised);
    const QImage plain = control(QStyle::CE_PushButton, opt, {80, 30});
    opt.state |= QStyle::State_HasFocus;
    const QImage focused = control(QStyle::CE_PushButton, opt, {80, 30});
    // Column 1 at half height lies in the margin outside the bevel. It stays background without
    // focus and takes the pure highlight colour with it.
    EXPECT_TRUE(untouched(plain, 1, 15));
    EXPECT_EQ(focused.pixelColor(1, 15), color(QPalette::Highlight));
    // The raised bevel: a light gloss band at the top, almost black below it.
    EXPECT_GT(brightness(plain.pixelColor(40, 7)), 150);
    // Row 24 of 30 is well below the gloss band that row 7 samples, so the two rows together pin
    // down the split of the bevel.
    EXPECT_LT(brightness(plain.pixelColor(40, 24)), 40);
}

TEST_F(StylePaint, PushButtonWithAnEmptyRectanglePaintsNothing)
{
    // The empty rectangle starts at (5, 5) inside a 20 by 20 image, so stray outlines or negative
    // insets around that point would leave visible pixels.
    const auto opt =
        option<QStyleOptionButton>(QRect(5, 5, 0, 0), QStyle::State_Enabled | QStyle::State_Raised);
    EXPECT_TRUE(blank(control(QStyle::CE_PushButton, opt, {20, 20})));
}

TEST_F(StylePaint, BevelFollowsSunkenRaisedAndDisabled)
{
    const QSize size(80, 30);
    // Draws the bevel in the given state and returns the pixel at (40, 22), which is in the middle
    // across and below the gloss band, where the states differ in plain brightness.
    auto bevel = [&](QStyle::State state) {
        return primitive(QStyle::PE_PanelButtonBevel, option<QStyleOption>({0, 0, 80, 30}, state), size)
            .pixelColor(40, 22);
    };
    const int raised = brightness(bevel(QStyle::State_Enabled | QStyle::State_Raised));
    const int sunken = brightness(bevel(QStyle::State_Enabled | QStyle::State_Sunken));
    const int checked = brightness(bevel(QStyle::State_Enabled | QStyle::State_On));
    // Raised without State_Enabled, which makes it the disabled look.
    const int disabled = brightness(bevel(QStyle::State_Raised));
    const QColor lightGray(Qt::lightGray);
    // Qt's light gray is 192 in each channel, and darker(700) divides that by 7, which gives about
    // 27.
    EXPECT_LE(std::abs(raised - brightness(lightGray.darker(700))), 3); // below the gloss band
    EXPECT_GT(sunken, raised + 40);
    // A checked button must look exactly like a pressed one here. The checks around this line fix
    // the order from dark to light: raised, disabled, then sunken and checked.
    EXPECT_EQ(sunken, checked);
    EXPECT_GT(disabled, raised + 20);
    EXPECT_LT(disabled, sunken);
}

TEST_F(StylePaint, ToolButtonPanelOnlyWhenEnabledAndRaisedOrSunken)
{
    const QSize size(40, 30);
    const QRect r(0, 0, 40, 30);
    // The panel needs two things at once. This option is raised but not enabled, the next one is
    // enabled but neither raised nor sunken, and both must leave the image blank.
    EXPECT_TRUE(
        blank(primitive(QStyle::PE_PanelButtonTool, option<QStyleOption>(r, QStyle::State_Raised), size)));
    EXPECT_TRUE(
        blank(primitive(QStyle::PE_PanelButtonTool, option<QStyleOption>(r, QStyle::State_Enabled), size)));
    const QImage raised =
        primitive(QStyle::PE_PanelButtonTool,
                  option<QStyleOption>(r, QStyle::State_Enabled | QStyle::State_Raised), size);
    const QImage sunken =
        primitive(QStyle::PE_PanelButtonTool,
                  option<QStyleOption>(r, QStyle::State_Enabled | QStyle::State_Sunken), size);
    EXPECT_FALSE(untouched(raised, 20, 20));
    // Rows 3 and 25 are near the top and the bottom of the 30 rows. The gradient runs in opposite
    // directions in the two states, so comparing the rows tells them apart without exact colours.
    EXPECT_GT(brightness(raised.pixelColor(20, 3)), brightness(raised.pixelColor(20, 25))); // gloss on top
    EXPECT_GT(brightness(sunken.pixelColor(20, 25)), brightness(sunken.pixelColor(20, 3))); // lit from below
}

// One place in a row of tab panel buttons, with the bottom corners that are rounded there. The top
// corners have no field because they are square in each case.
struct TabButtonCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and consist of
    // letters, digits or underscores.
    const char* name;
    // Holds a position value of OrbStyleOptionPanelButton and is copied into the option unchanged.
    int position;
    // True when the corner pixel is expected to stay background.
    bool roundBottomLeft;
    bool roundBottomRight;
};

// Adds the parameter to the fixture in a class of its own, so the plain StylePaint tests stay free
// of parameters.
class TabPanelButtonPaint : public StylePaint, public ::testing::WithParamInterface<TabButtonCase>
{
};

TEST_P(TabPanelButtonPaint, CornersFollowThePlaceInTheRow)
{
    OrbStyleOptionPanelButton opt;
    opt.rect = QRect(0, 0, 60, 24);
    opt.state = QStyle::State_Enabled | QStyle::State_Raised;
    opt.palette = palette;
    opt.position = GetParam().position;
    const QImage img = control(OrbStyle::CE_OrbTabPanelButton, opt, {60, 24});
    // Comparing with the flag checks both directions: a round corner must leave the pixel at row
    // 23 alone and a square one must paint it.
    EXPECT_EQ(untouched(img, 0, 23), GetParam().roundBottomLeft);
    EXPECT_EQ(untouched(img, 59, 23), GetParam().roundBottomRight);
    EXPECT_FALSE(untouched(img, 0, 0));
    EXPECT_FALSE(untouched(img, 59, 0));
    // Raised: light above the sharp edge just below the middle, dark under it.
    EXPECT_EQ(img.pixelColor(30, 5), color(QPalette::Light));
    // Rows 5 and 18 lie on either side of the middle of the 24 rows, clear of the edge itself, so
    // the two flat colours can be compared exactly.
    EXPECT_EQ(img.pixelColor(30, 18), color(QPalette::Dark));
}

// The outer ends of the row are rounded: First on the left, Last on the right, Only on both sides
// and Middle on neither. The function at the end names each test after its case, so a failure
// shows the place and not a bare index.
INSTANTIATE_TEST_SUITE_P(
    Positions, TabPanelButtonPaint,
    ::testing::Values(TabButtonCase{"First", OrbStyleOptionPanelButton::First, true, false},
                      TabButtonCase{"Middle", OrbStyleOptionPanelButton::Middle, false, false},
                      TabButtonCase{"Last", OrbStyleOptionPanelButton::Last, false, true},
                      TabButtonCase{"Only", OrbStyleOptionPanelButton::Only, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Samples the same pixel (30, 18) that is exactly dark on an unchecked button, so a bluish colour
// there can only come from the checked state.
TEST_F(StylePaint, CheckedTabPanelButtonGlowsInTheMiddle)
{
    OrbStyleOptionPanelButton opt;
    opt.rect = QRect(0, 0, 60, 24);
    opt.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_On;
    opt.palette = palette;
    // A middle button has square bottom corners, so column 1 belongs to the button and can show
    // where the glow ends.
    opt.position = OrbStyleOptionPanelButton::Middle;
    const QImage img = control(OrbStyle::CE_OrbTabPanelButton, opt, {60, 24});
    EXPECT_TRUE(isBluish(img.pixelColor(30, 18)));
    EXPECT_LE(colorDistance(img.pixelColor(1, 18), color(QPalette::Dark)),
              15); // the glow fades out at the ends
}

// ---- check boxes and radio buttons ----

TEST_F(StylePaint, CheckBoxIndicatorBoxAndMark)
{
    // The image is three pixels larger than the rectangle on the right and at the bottom, which
    // gives the drawing room beyond the 13 by 13 indicator.
    const QRect r(0, 0, 13, 13);
    auto draw = [&](QStyle::State state) {
        return primitive(QStyle::PE_IndicatorCheckBox, option<QStyleOptionButton>(r, state), {16, 16});
    };
    const QImage off = draw(QStyle::State_Enabled | QStyle::State_Off);
    const QImage on = draw(QStyle::State_Enabled | QStyle::State_On);
    // State_NoChange is the partly checked state of a tristate box.
    const QImage partly = draw(QStyle::State_Enabled | QStyle::State_NoChange);
    // The box (1, 2) to (10, 11), drawn with a highlight outline that covers columns 1 to 11 and
    // rows 2 to 12, dark inside.
    EXPECT_EQ(off.pixelColor(1, 6), color(QPalette::Highlight));
    EXPECT_EQ(off.pixelColor(11, 6), color(QPalette::Highlight));
    EXPECT_EQ(off.pixelColor(5, 2), color(QPalette::Highlight));
    EXPECT_EQ(off.pixelColor(5, 12), color(QPalette::Highlight));
    // Row 11 and column 10 are the last ones inside the outline. Finding them dark shows that the
    // outline is one pixel thick there and that the unchecked box holds no mark.
    EXPECT_EQ(off.pixelColor(6, 11), color(QPalette::Dark));
    EXPECT_EQ(off.pixelColor(10, 6), color(QPalette::Dark));
    // This pixel is above and to the right of the box, so it stays background until a mark
    // overhangs it. The checked image is tested at the same point.
    EXPECT_TRUE(untouched(off, 12, 0));
    // The mark's stroke meets at the bottom and overhangs the box at the top right.
    EXPECT_LE(colorDistance(on.pixelColor(6, 11), color(QPalette::Highlight).lighter(120)), 40);
    EXPECT_FALSE(untouched(on, 12, 0));
    // The partly checked mark passes through the same pixel as the full one but in a darkened
    // highlight, which is what tells the two states apart.
    EXPECT_LE(colorDistance(partly.pixelColor(6, 11), color(QPalette::Highlight).darker(200)), 40);
}

TEST_F(StylePaint, RadioIndicatorFillsOnlyWhenOn)
{
    const QRect r(0, 0, 13, 13);
    const QImage off = primitive(QStyle::PE_IndicatorRadioButton, option<QStyleOptionButton>(r), {13, 13});
    const QImage on =
        primitive(QStyle::PE_IndicatorRadioButton,
                  option<QStyleOptionButton>(r, QStyle::State_Enabled | QStyle::State_On), {13, 13});
    // The pixel (6, 6) is the exact centre of the 13 by 13 rectangle: dark when off, close to the
    // highlight when on.
    EXPECT_EQ(off.pixelColor(6, 6), color(QPalette::Dark));
    EXPECT_LE(colorDistance(on.pixelColor(6, 6), color(QPalette::Highlight)), 12);
    // The indicator is round, so the corner of its rectangle keeps the background.
    EXPECT_TRUE(untouched(off, 0, 0));
}

TEST_F(StylePaint, CheckBoxLabelWithFocusGetsTheFocusBand)
{
    // Text and font metrics are set because the focus rectangle is asked from the style with this
    // same option further down.
    auto opt = option<QStyleOptionButton>({0, 0, 120, 20}, QStyle::State_Enabled);
    opt.text = QStringLiteral("Sound");
    opt.fontMetrics = QFontMetrics(QApplication::font());
    const QImage plain = control(QStyle::CE_CheckBoxLabel, opt, {120, 20});
    opt.state |= QStyle::State_HasFocus;
    const QImage focused = control(QStyle::CE_CheckBoxLabel, opt, {120, 20});
    const QRect band = style.subElementRect(QStyle::SE_CheckBoxFocusRect, &opt, nullptr);
    ASSERT_TRUE(band.isValid());
    // Two pixels in from the band's left end and at half its height, so the point stays clear of
    // the band's outline.
    const QPoint inside(band.left() + 2, band.center().y());
    EXPECT_NE(plain.pixelColor(inside), focused.pixelColor(inside));
    // The label is the same in both images, so the differing pixels come from the focus drawing.
    // More than 20 of them shows a band and not a stray dot.
    EXPECT_GT(orbtest::differingPixels(plain, focused), 20);
}

// ---- arrows and indicators ----

struct ArrowCase
{
    // Used as the last part of the test's name.
    const char* name;
    QStyle::PrimitiveElement element;
    // A point near the middle of the triangle's wide side, where it is surely filled. For the down
    // arrow this is (10, 3), because its wide side is at the top.
    QPoint inside;
    // A point in a corner beside the tip, inside the rectangle but outside the triangle. An arrow
    // drawn in the opposite direction would cover it.
    QPoint outside;
};

// Combines the drawing helpers with one arrow direction per test.
class ArrowPaint : public StylePaint, public ::testing::WithParamInterface<ArrowCase>
{
};

TEST_P(ArrowPaint, TriangleSpansTheRectangleInItsDirection)
{
    const ArrowCase& c = GetParam();
    const QImage enabled = primitive(c.element, option<QStyleOption>({0, 0, 20, 20}), {20, 20});
    // State_None lacks State_Enabled, so the arrow must switch to the highlight of the disabled
    // group.
    const QImage disabled =
        primitive(c.element, option<QStyleOption>({0, 0, 20, 20}, QStyle::State_None), {20, 20});
    EXPECT_EQ(enabled.pixelColor(c.inside), color(QPalette::Highlight));
    EXPECT_TRUE(untouched(enabled, c.outside.x(), c.outside.y()));
    EXPECT_EQ(disabled.pixelColor(c.inside), palette.color(QPalette::Disabled, QPalette::Highlight));
}

// In a 20 by 20 rectangle the down arrow has its wide side along the top and its tip at the middle
// of the bottom. At row 17 it has narrowed to about columns 9 to 11, so (2, 17) is outside. The
// other cases apply the same idea to their own directions.
INSTANTIATE_TEST_SUITE_P(Directions, ArrowPaint,
                         ::testing::Values(ArrowCase{"Down", QStyle::PE_IndicatorArrowDown, {10, 3}, {2, 17}},
                                           ArrowCase{"Up", QStyle::PE_IndicatorArrowUp, {10, 16}, {2, 2}},
                                           ArrowCase{"Left", QStyle::PE_IndicatorArrowLeft, {16, 10}, {2, 2}},
                                           ArrowCase{
                                               "Right", QStyle::PE_IndicatorArrowRight, {3, 10}, {17, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StylePaint, ArrowDownMatchesItsTriangle)
{
    // The rectangle leaves a margin of 4 pixels all round, as 4 + 24 + 4 = 32 and 4 + 16 + 4 = 24,
    // so paint outside it would count as a difference.
    const QImage got =
        primitive(QStyle::PE_IndicatorArrowDown, option<QStyleOption>({4, 4, 24, 16}), {32, 24});
    QImage want = canvas(32, 24);
    {
        // The reference is painted in a block of its own, so the painter has finished before the
        // images are compared.
        QPainter p(&want);
        p.setPen(Qt::NoPen);
        p.setBrush(color(QPalette::Highlight));
        // The corners follow from the rectangle: the right end is 4 + 24 = 28, the tip is at the
        // middle 4 + 12 = 16, and the bottom is 4 + 16 = 20.
        const QPointF tri[] = {{28, 4}, {16, 20}, {4, 4}};
        p.drawPolygon(tri, 3);
    }
    // A few pixels along the slanted edges may be rasterised differently.
    EXPECT_LE(orbtest::differingPixels(got, want), 4);
}

TEST_F(StylePaint, HeaderArrowOnlyWithASortIndicator)
{
    auto opt = option<QStyleOptionHeader>({0, 0, 100, 24}, QStyle::State_Enabled | QStyle::State_Horizontal);
    opt.sortIndicator = QStyleOptionHeader::None;
    EXPECT_TRUE(blank(primitive(QStyle::PE_IndicatorHeaderArrow, opt, {100, 24})));
    // The style chooses where the arrow goes, so the sample points are taken from its answer and
    // not from the header's size.
    const QRect r = style.subElementRect(QStyle::SE_HeaderArrow, &opt, nullptr);
    // Makes sure that the samples near the top and near the bottom are really different rows.
    ASSERT_GT(r.height(), 4);
    opt.sortIndicator = QStyleOptionHeader::SortUp;
    const QImage up = primitive(QStyle::PE_IndicatorHeaderArrow, opt, {100, 24});
    opt.sortIndicator = QStyleOptionHeader::SortDown;
    const QImage down = primitive(QStyle::PE_IndicatorHeaderArrow, opt, {100, 24});
    // Both samples hug the left side of the rectangle, where a triangle is filled at its wide end
    // and empty at its tip. SortUp has the wide end at the top and SortDown at the bottom, so each
    // image is painted at one corner and clear at the other. The clear samples move two pixels
    // further in.
    const QPoint topCorner(r.left() + 1, r.top() + 1);
    const QPoint bottomCorner(r.left() + 1, r.bottom() - 1);
    EXPECT_FALSE(untouched(up, topCorner.x(), topCorner.y()));
    EXPECT_TRUE(untouched(up, bottomCorner.x() + 2, bottomCorner.y()));
    EXPECT_FALSE(untouched(down, bottomCorner.x(), bottomCorner.y()));
    EXPECT_TRUE(untouched(down, topCorner.x() + 2, topCorner.y()));
}

TEST_F(StylePaint, BranchShowsMinusWhenOpenAndPlusWhenClosed)
{
    const QRect r(0, 0, 20, 20);
    const int cx = 10, cy = 10;
    // State_Children asks for the box with its sign, and State_Open chooses the minus over the
    // plus.
    const QImage open = primitive(
        QStyle::PE_IndicatorBranch,
        option<QStyleOption>(r, QStyle::State_Enabled | QStyle::State_Children | QStyle::State_Open),
        {20, 20});
    const QImage closed =
        primitive(QStyle::PE_IndicatorBranch,
                  option<QStyleOption>(r, QStyle::State_Enabled | QStyle::State_Children), {20, 20});
    EXPECT_EQ(open.pixelColor(cx, cy), QColor(Qt::blue));
    // Two pixels above the centre is where the plus has its upright stroke. For the minus the
    // point stays background, which also shows that the inside of the box is not filled.
    EXPECT_TRUE(untouched(open, cx, cy - 2));
    EXPECT_EQ(closed.pixelColor(cx, cy), QColor(Qt::red));
    EXPECT_EQ(closed.pixelColor(cx, cy - 2), QColor(Qt::red));
    // The box outline and the line from the top edge to the box.
    EXPECT_EQ(open.pixelColor(cx - 4, cy), color(QPalette::Light));
    EXPECT_EQ(open.pixelColor(cx, 1), color(QPalette::Light));

    // An item without children gets no box, just lines: one from the centre to the right towards
    // the item, and one down towards the next sibling. Nothing is drawn to the left of the centre.
    const QImage item =
        primitive(QStyle::PE_IndicatorBranch,
                  option<QStyleOption>(r, QStyle::State_Item | QStyle::State_Sibling), {20, 20});
    EXPECT_EQ(item.pixelColor(18, cy), color(QPalette::Light));
    EXPECT_EQ(item.pixelColor(cx, 18), color(QPalette::Light));
    EXPECT_TRUE(untouched(item, 2, cy));
}

TEST_F(StylePaint, SizeGripCarriesAHighlightDot)
{
    const QImage img = control(QStyle::CE_SizeGrip, option<QStyleOptionSizeGrip>({0, 0, 16, 16}), {16, 16});
    // A 16 by 16 grip has no single centre pixel, so either of the two middle ones on the diagonal
    // may carry the dot.
    EXPECT_TRUE(isBluish(img.pixelColor(7, 7)) || isBluish(img.pixelColor(8, 8)));
    EXPECT_FALSE(untouched(img, 1, 13));
}

TEST_F(StylePaint, DockResizeHandleIsLightInTheMiddle)
{
    const QImage img =
        primitive(QStyle::PE_IndicatorDockWidgetResizeHandle, option<QStyleOption>({0, 0, 30, 21}), {30, 21});
    // With 21 rows, row 10 is the exact middle and row 3 is near the upper edge. The handle must
    // be brighter in the middle by a clear margin.
    EXPECT_GT(brightness(img.pixelColor(15, 10)), brightness(img.pixelColor(15, 3)) + 20);
    EXPECT_TRUE(untouched(img, 0, 0));
}

// ---- menus ----

TEST_F(StylePaint, MenuItemBackgroundSeparatorAndCheck)
{
    const QSize size(160, 24);
    // The item has no text, so the pixel at (150, 20) shows the plain background of the item.
    auto item = option<QStyleOptionMenuItem>({0, 0, 160, 24});
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.reservedShortcutWidth = 50;
    const QImage normal = control(QStyle::CE_MenuItem, item, size);
    EXPECT_EQ(normal.pixelColor(150, 20), color(QPalette::Base));

    item.state |= QStyle::State_Selected;
    EXPECT_EQ(control(QStyle::CE_MenuItem, item, size).pixelColor(150, 20), color(QPalette::Light));

    // Assigning the state drops State_Enabled as well, so the selected flag alone must not change
    // the background.
    item.state = QStyle::State_Selected; // disabled items are never shown selected
    EXPECT_EQ(control(QStyle::CE_MenuItem, item, size).pixelColor(150, 20), color(QPalette::Base));

    // The separator is a line at the top of its rectangle. Row 4 stays background, so the element
    // does not fill the rest.
    auto sep = option<QStyleOptionMenuItem>({0, 0, 160, 8});
    sep.menuItemType = QStyleOptionMenuItem::Separator;
    const QImage separator = control(QStyle::CE_MenuItem, sep, {160, 8});
    EXPECT_FALSE(untouched(separator, 80, 0));
    EXPECT_TRUE(untouched(separator, 80, 4));

    auto radio = option<QStyleOptionMenuItem>({0, 0, 160, 24});
    // An exclusive check type asks for a radio mark, drawn as a dot. The sample (9, 13) is the
    // middle of the check rectangle: (3 + 15) / 2 = 9 and (6 + 21) / 2 = 13, rounded down.
    radio.checkType = QStyleOptionMenuItem::Exclusive;
    radio.checked = true;
    const QImage dot = control(QStyle::CE_MenuItem, radio, size);
    // Check rectangle from (3, 6) to (15, 21): a filled dot in its middle.
    EXPECT_LE(colorDistance(dot.pixelColor(9, 13), color(QPalette::Light).lighter(120)), 4);
}

TEST_F(StylePaint, MenuItemDrawsTheShortcutAfterTheTabInItsOwnColumn)
{
    const QSize size(200, 24);
    auto item = option<QStyleOptionMenuItem>({0, 0, 200, 24});
    // Reserves the last 60 of the 200 columns for the shortcut, so its column starts at 140 and
    // the counts below begin at 141.
    item.reservedShortcutWidth = 60;
    item.fontMetrics = QFontMetrics(QApplication::font());
    // Counts the pixels brighter than 120 in the columns from..to, both ends included. Counting is
    // used because the exact position of the glyphs depends on the font.
    auto inColumn = [](const QImage& img, int from, int to) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = from; x <= to; ++x)
                n += orbtest::brightness(img.pixelColor(x, y)) > 120;
        return n;
    };
    // The tab separates the label from the shortcut.
    item.text = QStringLiteral("Open\tCtrl+O");
    item.menuItemType = QStyleOptionMenuItem::Normal;
    const QImage withTab = control(QStyle::CE_MenuItem, item, size);
    EXPECT_GT(inColumn(withTab, 141, 199), 10);
    EXPECT_GT(inColumn(withTab, 21, 80), 10);

    item.menuItemType = QStyleOptionMenuItem::SubMenu;
    const QImage subMenu = control(QStyle::CE_MenuItem, item, size);
    // The range ends at 186 to leave out the arrow, which the next check finds at column 192.
    EXPECT_EQ(inColumn(subMenu, 141, 186), 0); // only the text before the tab, and the arrow
    EXPECT_EQ(subMenu.pixelColor(192, 12), color(QPalette::Highlight));
}

TEST_F(StylePaint, MenuBarItemHighlightsWhenSelected)
{
    auto item = option<QStyleOptionMenuItem>({0, 0, 60, 20});
    const QImage plain = control(QStyle::CE_MenuBarItem, item, {60, 20});
    // The point (5, 3) is near the corner, away from where a centred label would be.
    EXPECT_EQ(plain.pixelColor(5, 3), color(QPalette::Window));
    item.state |= QStyle::State_Selected;
    const QImage selected = control(QStyle::CE_MenuBarItem, item, {60, 20});
    EXPECT_GT(brightness(selected.pixelColor(30, 2)), 80);
    // The option still carries State_Selected here, and the empty area must ignore it and keep the
    // window colour.
    EXPECT_EQ(control(QStyle::CE_MenuBarEmptyArea, item, {60, 20}).pixelColor(30, 10),
              color(QPalette::Window));
}

// ---- tabs, headers, docks ----

TEST_F(StylePaint, TabBarTabShapeAndSelection)
{
    // The first tab has a round corner at the top left, so (0, 0) stays background, while its
    // right side runs straight up to the top.
    auto tab = option<QStyleOptionTab>({0, 0, 80, 24});
    tab.position = QStyleOptionTab::Beginning;
    const QImage first = control(QStyle::CE_TabBarTab, tab, {80, 24});
    EXPECT_TRUE(untouched(first, 0, 0));
    EXPECT_FALSE(untouched(first, 79, 0));
    EXPECT_FALSE(isBluish(first.pixelColor(40, 12)));

    // The edge lines go first and the fill over them: a middle tab's top row is the fill's top.
    tab.position = QStyleOptionTab::Middle;
    const QImage middle = control(QStyle::CE_TabBarTab, tab, {80, 24});
    // The top row is the start of a gradient, so the red channel is compared with a tolerance of
    // 10.
    EXPECT_NEAR(middle.pixelColor(40, 0).red(), color(QPalette::Light).lighter(150).red(), 10);

    // The tab is still a middle one, so its top left corner is painted even though it is now
    // selected.
    tab.state |= QStyle::State_Selected;
    const QImage selected = control(QStyle::CE_TabBarTab, tab, {80, 24});
    EXPECT_FALSE(untouched(selected, 0, 0));
    EXPECT_TRUE(isBluish(selected.pixelColor(40, 14)));
}

TEST_F(StylePaint, HeaderSectionRaisedAndSunken)
{
    // Row 18 of 24 is in the lower part of the section and row 2 in the gloss at the top.
    auto header = option<QStyleOptionHeader>({0, 0, 100, 24});
    header.position = QStyleOptionHeader::Middle;
    const QImage raised = control(QStyle::CE_Header, header, {100, 24});
    EXPECT_EQ(raised.pixelColor(50, 18), color(QPalette::Dark));
    EXPECT_GT(brightness(raised.pixelColor(50, 2)), brightness(color(QPalette::Light)));
    // The section alone, as a style sheet's style asks for it, paints the same.
    EXPECT_EQ(control(QStyle::CE_HeaderSection, header, {100, 24}).pixelColor(50, 18), color(QPalette::Dark));

    // Pressing turns the shading round: row 18, exactly dark before, must now be brighter than the
    // light colour.
    header.state |= QStyle::State_Sunken;
    const QImage sunken = control(QStyle::CE_Header, header, {100, 24});
    EXPECT_GT(brightness(sunken.pixelColor(50, 18)), brightness(color(QPalette::Light)));
}

TEST_F(StylePaint, DockTitleBandIsDarkerBelow)
{
    // Three rows are sampled down the middle: the outline at row 1, the light part at row 3 and
    // the darker band from the middle on at row 12.
    auto dock = option<QStyleOptionDockWidget>({0, 0, 120, 24});
    const QImage img = control(QStyle::CE_DockWidgetTitle, dock, {120, 24});
    EXPECT_GT(brightness(img.pixelColor(60, 3)), brightness(img.pixelColor(60, 12)) + 30);
    EXPECT_LT(brightness(img.pixelColor(60, 1)), brightness(img.pixelColor(60, 3))); // the dark outline
}

// ---- complex controls ----

TEST_F(StylePaint, SpinBoxAtItsMaximumGreysTheUpArrow)
{
    auto spin = option<QStyleOptionSpinBox>({0, 0, 80, 26});
    spin.frame = true;
    // Up, down and frame are requested and the edit field is left out.
    spin.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    // A spin box at its maximum can only step down, so the up arrow must show as disabled.
    spin.stepEnabled = QAbstractSpinBox::StepDownEnabled;
    const QImage img = complex(QStyle::CC_SpinBox, spin, {80, 26});
    const QRect up = style.subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp, nullptr);
    const QRect down = style.subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown, nullptr);
    // Arrow triangles: up points at the top, down at the bottom; sample near their wide ends.
    const QPoint upSample(up.center().x() + 1, up.bottom() - 3);
    // The y offset of 3 from the inner edge lands in the wide part of the triangle, where a small
    // shift of the arrow does not matter.
    const QPoint downSample(down.center().x() + 1, down.top() + 3);
    EXPECT_LE(colorDistance(img.pixelColor(upSample), palette.color(QPalette::Disabled, QPalette::Highlight)),
              40);
    EXPECT_TRUE(isBluish(img.pixelColor(downSample)));

    // The opposite case, at the minimum. Sampling the same two points shows that each arrow
    // follows its own flag.
    spin.stepEnabled = QAbstractSpinBox::StepUpEnabled;
    const QImage atMin = complex(QStyle::CC_SpinBox, spin, {80, 26});
    EXPECT_TRUE(isBluish(atMin.pixelColor(upSample)));
    EXPECT_FALSE(isBluish(atMin.pixelColor(downSample)));
}

TEST_F(StylePaint, ComboBoxFocusTurnsItTranslucentBlue)
{
    auto combo = option<QStyleOptionComboBox>({0, 0, 120, 26});
    combo.subControls = QStyle::SC_All;
    combo.frame = true;
    const QImage plain = complex(QStyle::CC_ComboBox, combo, {120, 26});
    combo.state |= QStyle::State_HasFocus;
    const QImage focused = complex(QStyle::CC_ComboBox, combo, {120, 26});
    // Row 18 of 26 is below the gloss. The top of a plain box is bluish already, as the last check
    // shows, so a sample there could not tell focus from no focus.
    const QPoint body(40, 18);
    EXPECT_FALSE(isBluish(plain.pixelColor(body)));
    EXPECT_TRUE(isBluish(focused.pixelColor(body)));
    // The gloss of an enabled, closed box tints its top.
    EXPECT_TRUE(isBluish(plain.pixelColor(40, 3)));
}

TEST_F(StylePaint, ScrollBarSliderGlowsAlongTheBar)
{
    // A value halfway between 0 and 100 puts the slider in the middle of the groove, which leaves
    // groove visible above it for the sample near the groove's top.
    auto bar = option<QStyleOptionSlider>({0, 0, 16, 200}, QStyle::State_Enabled);
    bar.orientation = Qt::Vertical;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.sliderPosition = bar.sliderValue = 50;
    bar.pageStep = 20;
    bar.singleStep = 1;
    bar.subControls = QStyle::SC_All;
    const QImage img = complex(QStyle::CC_ScrollBar, bar, {16, 200});
    const QRect slider =
        style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, nullptr);
    const QRect groove =
        style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarGroove, nullptr);
    const QRect subLine =
        style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSubLine, nullptr);
    // The slider must be tall enough for its centre and the point at one third to be clearly
    // apart. With a height of 60 the offsets from its top are 29 and 21.
    ASSERT_GE(slider.height(), 50);
    EXPECT_LE(colorDistance(img.pixelColor(slider.center()), color(QPalette::Highlight)), 30);
    // The slider's inner glow fades towards its ends.
    EXPECT_GT(brightness(img.pixelColor(slider.center())),
              brightness(img.pixelColor(slider.center().x(), slider.top() + slider.height() / 3 + 1)));
    EXPECT_FALSE(untouched(img, groove.center().x(), groove.top() + 2));
    // The centre of the step button holds its arrow, which is drawn in a bluish colour.
    EXPECT_TRUE(isBluish(img.pixelColor(subLine.center())));
}

TEST_F(StylePaint, ToolBarIsFilledWithTheWindowColour)
{
    const QImage img = control(QStyle::CE_ToolBar, option<QStyleOptionToolBar>({0, 0, 20, 20}), {20, 20});
    EXPECT_EQ(img.pixelColor(10, 10), color(QPalette::Window));
}

TEST_F(StylePaint, EveryElementGivesThePainterItsStateBack)
{
    QImage img = canvas(40, 30);
    // One painter is used for both draw calls, so a pen, brush or hint left behind by the first
    // would still be visible at the end.
    QPainter p(&img);
    // Unusual colours, so a pen or brush left over from the style cannot be mistaken for them.
    p.setPen(QColor(1, 2, 3));
    p.setBrush(QColor(4, 5, 6));
    p.setRenderHints(QPainter::RenderHints());
    const auto button =
        option<QStyleOptionButton>({0, 0, 40, 30}, QStyle::State_Enabled | QStyle::State_Raised);
    style.drawControl(QStyle::CE_PushButton, &button, &p, nullptr);
    style.drawPrimitive(QStyle::PE_FrameFocusRect, &button, &p, nullptr);
    EXPECT_EQ(p.pen().color(), QColor(1, 2, 3));
    EXPECT_EQ(p.brush().color(), QColor(4, 5, 6));
    // Antialiasing is off on a new painter, so finding it on would mean that a drawing routine had
    // not restored it.
    EXPECT_FALSE(p.testRenderHint(QPainter::Antialiasing));
}

} // namespace
