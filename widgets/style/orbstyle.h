/*
 * Declares a QCommonStyle subclass whose public overrides are the way in from Qt and whose private
 * draw routines each paint one element. A request reaches drawPrimitive(), drawControl() or
 * drawComplexControl(), which check the arguments, save the painter and call the matching routine.
 * The routines may therefore change pen, brush and hints freely, but should not be called around
 * those entry points. State is small: palette and pixmaps are set up in the constructor, and the
 * render hints can be changed later. Dialog decoration lives in a nested class with its own
 * header.
 */
#pragma once

#include "widgets/orbstyle_export.h"

#include <QCommonStyle>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

class QStyleOptionComplex;

// The one application style of the suite: the dark palette, a few metrics and hints, glossy
// rounded painting of the standard controls and the decoration of every ordinary dialog.
// Construct it after the application object: it sets the application's style sheet.
class ORBSTYLE_EXPORT OrbStyle : public QCommonStyle
{
public:
    // Direction of the filled triangle painted by the arrow primitives.
    enum Direction
    {
        Down = 0,
        Up = 1,
        Left = 2,
        Right = 3
    };

    // The library's own elements: the tab panel's background and its buttons.
    static constexpr QStyle::PrimitiveElement PE_OrbTabPanelFrame =
        QStyle::PrimitiveElement(QStyle::PE_CustomBase + 0x1000);
    // Counted from Qt's base for custom elements, which keeps it clear of the built-in values.
    // Code that requests it must pass a QStyleOptionButton, or nothing is painted.
    static constexpr QStyle::ControlElement CE_OrbTabPanelButton =
        QStyle::ControlElement(QStyle::CE_CustomBase + 0x1000);

    OrbStyle();
    ~OrbStyle() override;

    using QCommonStyle::polish;
    // The using line above keeps the overloads for the palette and the application visible; this
    // override alone would hide them.
    void polish(QWidget* widget) override;
    QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w = nullptr) const override;
    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                     const QWidget* w = nullptr) const override;
    // Only forwards to the base class, so contents and indicator rectangles are those of
    // QCommonStyle.
    QRect subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w = nullptr) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w = nullptr) const override;
    int pixelMetric(PixelMetric pm, const QStyleOption* opt = nullptr,
                    const QWidget* w = nullptr) const override;
    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& contents,
                           const QWidget* w = nullptr) const override;
    int styleHint(StyleHint sh, const QStyleOption* opt = nullptr, const QWidget* w = nullptr,
                  QStyleHintReturn* ret = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap sp, const QStyleOption* opt = nullptr,
                           const QWidget* w = nullptr) const override;

    QPainter::RenderHints renderHints() const { return m_hints; }
    // Only stores the value. Widgets already on screen show the change when they are next painted.
    void setRenderHints(QPainter::RenderHints hints) { m_hints = hints; }

    // The rounded panel outline shared by the painting of this library: corners are quadratic
    // curves whose control point is the rectangle's corner; a radius of 0 gives a sharp corner.
    static QPainterPath buttonPanelPath(const QRectF& rect, int topLeft, int bottomLeft, int topRight,
                                        int bottomRight);
    // Shorthand for panels whose left and right sides match.
    static QPainterPath buttonPanelPath(const QRectF& rect, int top, int bottom);

    // Only declared here; code that creates one or looks for one has to include its own header.
    class DialogPolisher;

private:
    // Switches the stored hints on but clears none: with m_hints set to Antialiasing alone, text
    // antialiasing already active on the painter stays active.
    void hintsOn(QPainter* p) const { p->setRenderHints(m_hints, true); }

    // Frames and panels
    void drawFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // As for the other routines below, the option and painter are checked for null by the caller,
    // but the widget is not and may be null.
    void drawFrameDockWidget(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawFrameGroupBox(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawFrameLineEdit(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawFrameFocusRect(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawRubberBand(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelMenuBar(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawOrbTabPanelFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Buttons
    void drawPushButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelButtonBevel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelButtonTool(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Paints the button without its text or icon; drawControl() adds the label afterwards.
    void drawOrbTabPanelButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Check boxes and radio buttons
    void drawIndicatorCheckBox(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorRadioButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawCheckBoxLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawRadioButtonLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Arrows and indicators
    void drawIndicatorArrow(const QStyleOption* opt, QPainter* p, Direction dir) const;
    // Called for headers that are not sorted too, so the sort state has to be read from the
    // option.
    void drawIndicatorHeaderArrow(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorBranch(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Menus
    void drawMenuBarItem(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Serves the empty area of a menu bar, CE_MenuBarEmptyArea, not that of a popup menu.
    void drawMenuEmptyArea(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawMenuItem(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Tabs, headers, dock widgets
    void drawTabBarTab(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawTabBarTabLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Paints the background only and has two callers in drawControl(): the whole header, and the
    // section alone when a style sheet is in force.
    void drawHeader(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawHeaderLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawDockWidgetTitle(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorDockWidgetResizeHandle(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawSizeGrip(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // Complex controls
    void drawComboBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    // Takes a plain option because the label is a control element of its own and does not come
    // through drawComplexControl() as the combo box does.
    void drawComboBoxLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawSpinBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawScrollBar(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    // The frame is already painted when this runs, so filling the whole rectangle here would cover
    // it.
    void drawGroupBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;

    // Built once in the constructor; standardPalette() hands out copies, so changing one of those
    // does not affect the style.
    QPalette m_palette;
    // Starts with shape and text antialiasing on.
    QPainter::RenderHints m_hints;
    // Kept in the size it was loaded; standardPixmap() scales a copy for each request.
    QPixmap m_closePixmap;
    QPixmap m_normalPixmap;
};
