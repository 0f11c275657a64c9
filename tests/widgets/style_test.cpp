// The application style's palette, metrics, hints, sizes, pictures and panel outline.
#include "tests/widgets/suitelook.h"

#include "widgets/style/orbstyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>

namespace {

struct PaletteCase
{
    QPalette::ColorRole role;
    // Expected in the active and inactive groups, and in the disabled one too when no colour of
    // its own is given.
    QColor all;
    QColor disabled; // invalid: same as the other groups
};

TEST(OrbStylePalette, EveryRoleOfTheTableInEveryGroup)
{
    OrbStyle style;
    const QPalette p = style.standardPalette();
    const PaletteCase cases[] = {
        {QPalette::Window, Qt::black, {}},
        {QPalette::WindowText, Qt::white, Qt::darkGray},
        {QPalette::Button, Qt::lightGray, Qt::darkGray},
        {QPalette::ButtonText, Qt::white, Qt::lightGray},
        {QPalette::Text, Qt::white, Qt::darkGray},
        {QPalette::Base, QColor(30, 30, 35), {}},
        {QPalette::AlternateBase, QColor(60, 60, 65), {}},
        {QPalette::Light, QColor(112, 113, 114), {}},
        {QPalette::Midlight, QColor(112, 113, 114).darker(200), {}},
        {QPalette::Dark, QColor(34, 34, 35), {}},
        {QPalette::Highlight, QColor(169, 206, 255), Qt::darkGray},
        {QPalette::HighlightedText, Qt::darkBlue, {}},
    };
    for (const PaletteCase& c : cases) {
        // Adds the role's number to any failure below, as the loop would otherwise hide which row
        // failed.
        SCOPED_TRACE(int(c.role));
        EXPECT_EQ(p.color(QPalette::Active, c.role), c.all);
        EXPECT_EQ(p.color(QPalette::Inactive, c.role), c.all);
        // An empty entry in the table makes an invalid QColor, which selects the common colour.
        // Window is thus black even when disabled, while Text turns dark gray.
        EXPECT_EQ(p.color(QPalette::Disabled, c.role), c.disabled.isValid() ? c.disabled : c.all);
        EXPECT_EQ(p.brush(QPalette::Active, c.role).style(), Qt::SolidPattern);
    }
}

TEST(OrbStyleMetrics, TableValuesWhateverOptionOrWidget)
{
    OrbStyle style;
    QPushButton button;
    QStyleOptionButton opt;
    const std::pair<QStyle::PixelMetric, int> cases[] = {
        {QStyle::PM_ButtonMargin, 10},       {QStyle::PM_DefaultFrameWidth, 2},
        {QStyle::PM_ScrollBarSliderMin, 50}, {QStyle::PM_TabBarTabHSpace, 40},
        {QStyle::PM_MenuHMargin, 2},         {QStyle::PM_MenuVMargin, 2},
        {QStyle::PM_MenuPanelWidth, 1},      {QStyle::PM_MenuBarHMargin, 0},
        {QStyle::PM_ToolBarIconSize, 20},    {QStyle::PM_CheckBoxLabelSpacing, 5},
    };
    for (const auto& [metric, value] : cases) {
        SCOPED_TRACE(int(metric));
        EXPECT_EQ(style.pixelMetric(metric), value);
        // Asked again with a button and its option, because a style may vary a metric by widget;
        // these must not.
        EXPECT_EQ(style.pixelMetric(metric, &opt, &button), value);
    }
    // A metric outside the table has to come from the base style unchanged.
    QCommonStyle base;
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize), base.pixelMetric(QStyle::PM_SmallIconSize));
}

TEST(OrbStyleHints, OwnHintsAreOnOthersAreTheBaseStyles)
{
    OrbStyle style;
    QCommonStyle base;
    for (QStyle::StyleHint h :
         {QStyle::SH_MainWindow_SpaceBelowMenuBar, QStyle::SH_Menu_AllowActiveAndDisabled,
          QStyle::SH_MenuBar_AltKeyNavigation, QStyle::SH_ComboBox_ListMouseTracking,
          QStyle::SH_Menu_MouseTracking, QStyle::SH_MenuBar_MouseTracking,
          QStyle::SH_Slider_StopMouseOverSlider, QStyle::SH_ItemView_ShowDecorationSelected})
        EXPECT_EQ(style.styleHint(h), 1) << int(h);
    // A hint that the style doesn't set itself must agree with QCommonStyle.
    EXPECT_EQ(style.styleHint(QStyle::SH_DialogButtonLayout), base.styleHint(QStyle::SH_DialogButtonLayout));
}

TEST(OrbStyleSizes, NarrowPushButtonsGrowToTheDialogButtonWidth)
{
    OrbStyle style;
    QCommonStyle base;
    QStyleOptionButton opt;
    const int least = base.pixelMetric(QStyle::PM_DialogButtonsButtonWidth);
    // Makes sure that the 20 pixel case below really is narrower than the least width; otherwise
    // it would test nothing.
    ASSERT_GT(least, 20);
    // The base size adds this style's button margin (10) and twice its frame width (2).
    const int margins = 10 + 2 * 2;
    // The contents are widened to the least width first and the margins come on top. A content of
    // 20 by 16 thus becomes least + 14 by 30, the same as a content that is exactly the least
    // width.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &opt, QSize(20, 16)),
              QSize(least + margins, 16 + margins));
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &opt, QSize(least, 16)),
              QSize(least + margins, 16 + margins));
    // Contents wider than the least width keep their own width and gain only the margins.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &opt, QSize(least + 40, 16)),
              QSize(least + 40 + margins, 16 + margins));
}

TEST(OrbStyleSizes, MenuItemsAndMenuBarItems)
{
    OrbStyle style;
    QStyleOptionMenuItem opt;
    // A menu item grows by 30 in width and 4 in height.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &opt, QSize(50, 14)), QSize(80, 18));
    // The icon size isn't one of the style's own metrics, so it is asked for rather than written
    // as a number. A menu bar item adds it and 30 to the width and leaves the height alone.
    const int icon = style.pixelMetric(QStyle::PM_SmallIconSize);
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuBarItem, &opt, QSize(50, 14)), QSize(50 + icon + 30, 14));
}

TEST(OrbStyle, RenderHintsStartWithAntialiasingAndText)
{
    OrbStyle style;
    // 3 is Antialiasing (1) together with TextAntialiasing (2).
    EXPECT_EQ(int(style.renderHints()), 3);
    // Setting hints replaces the whole set, so both starting hints are gone afterwards. A caller
    // who wants to keep them must pass them again.
    style.setRenderHints(QPainter::SmoothPixmapTransform);
    EXPECT_EQ(style.renderHints(), QPainter::SmoothPixmapTransform);
}

TEST(OrbStyle, InstallsTheProgressBarStyleSheet)
{
    // The sheet belongs to the application and may be left over from an earlier style. It is
    // emptied first, so the text read below comes from this constructor.
    qApp->setStyleSheet(QString());
    OrbStyle style;
    const QString sheet = qApp->styleSheet();
    EXPECT_TRUE(sheet.startsWith(QLatin1String("QProgressBar {border: 1px solid gray; border-radius: 5px;")));
    EXPECT_TRUE(sheet.endsWith(QLatin1String("stop: 1 blue);}\n")));
    // The sheet ends with a line break, so five breaks mean five lines.
    EXPECT_EQ(sheet.count(QLatin1Char('\n')), 5);
}

TEST(OrbStyle, TitleBarPixmapsAreTwelvePixels)
{
    OrbStyle style;
    for (QStyle::StandardPixmap sp : {QStyle::SP_TitleBarCloseButton, QStyle::SP_TitleBarNormalButton}) {
        const QPixmap pix = style.standardPixmap(sp);
        ASSERT_FALSE(pix.isNull()) << int(sp);
        EXPECT_EQ(pix.size(), QSize(12, 12));
        // The alpha channel lets the title bar show through around the symbol.
        EXPECT_TRUE(pix.hasAlphaChannel());
    }
}

// A point of a quadratic corner, halfway along it.
QPointF quadMid(QPointF from, QPointF control, QPointF to)
{
    // Halfway means t = 0.5 in the quadratic Bézier formula, which gives the weights 0.25, 0.5 and
    // 0.25.
    return 0.25 * from + 0.5 * control + 0.25 * to;
}

TEST(OrbStylePanelPath, ZeroRadiiGiveTheRectangle)
{
    const QRectF r(10, 20, 100, 40);
    const QPainterPath path = OrbStyle::buttonPanelPath(r, 0, 0, 0, 0);
    EXPECT_EQ(path.boundingRect(), r);
    // Half a pixel inside two opposite corners: even slightly rounded corners would leave these
    // points out.
    EXPECT_TRUE(path.contains(QPointF(10.5, 20.5)));
    EXPECT_TRUE(path.contains(QPointF(109.5, 59.5)));
    EXPECT_EQ(path.elementAt(0).x, 10);
    EXPECT_EQ(path.elementAt(0).y, 20);
}

TEST(OrbStylePanelPath, TwoRadiusFormIsTheFourRadiusFormWithEqualSides)
{
    const QRectF r(0, 0, 80, 30);
    // The short form gives the top and bottom radius, used on both sides. The second check makes
    // sure that swapping the two gives a different outline.
    EXPECT_EQ(OrbStyle::buttonPanelPath(r, 5, 12), OrbStyle::buttonPanelPath(r, 5, 12, 5, 12));
    EXPECT_NE(OrbStyle::buttonPanelPath(r, 5, 12), OrbStyle::buttonPanelPath(r, 12, 5, 12, 5));
}

TEST(OrbStylePanelPath, CornersAreQuadraticCurvesOnTheRectangleCorner)
{
    // Radii in the order top-left, bottom-left, top-right, bottom-right.
    const QRectF r(0, 0, 100, 50);
    // Only the top-left (8) and bottom-right (20) corners are rounded. Different values on
    // opposite corners reveal any mix-up in the argument order.
    const QPainterPath path = OrbStyle::buttonPanelPath(r, 8, 0, 0, 20);
    EXPECT_EQ(path.elementAt(0).x, 8); // starts right of the top-left corner
    // The bottom-right corner is rounded, the others are sharp or small.
    EXPECT_FALSE(path.contains(QPointF(99, 49)));
    EXPECT_TRUE(path.contains(QPointF(0.5, 49.5)));
    EXPECT_TRUE(path.contains(QPointF(99.5, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(0.3, 0.3)));
    // The curve runs from (100, 30) to (80, 50) with the corner (100, 50) as control point, so its
    // middle is (95, 45). Half a pixel inward must lie in the path and half a pixel outward must
    // not, which ties the curve to that point.
    const QPointF mid = quadMid(QPointF(100, 30), QPointF(100, 50), QPointF(80, 50));
    EXPECT_TRUE(path.contains(mid - QPointF(0.5, 0.5)));
    EXPECT_FALSE(path.contains(mid + QPointF(0.5, 0.5)));
    // The path ends where it started, without an explicit close.
    const auto last = path.elementAt(path.elementCount() - 1);
    // The start is (8, 0) because the top-left radius moves it along the top edge.
    EXPECT_EQ(QPointF(last.x, last.y), QPointF(8, 0));
}

} // namespace
