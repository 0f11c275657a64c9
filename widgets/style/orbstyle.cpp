/*
 * Routes Qt's requests for painting, sizes and hints to the suite's own answers and leaves the
 * rest to QCommonStyle. The three draw entry points share one pattern: hand a null option or
 * painter to the base class, save the painter's state, then pick a routine by element. Compound
 * controls are painted back to front, often through proxy() so that a style wrapped round this one
 * can replace a part. Separately, polish() turns a dialog into a splash window with a title label
 * and leaves a DialogPolisher behind to paint and move it.
 */
#include "widgets/style/orbstyle.h"

#include "widgets/style/dialogpolisher.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QStyleOption>

namespace {

// Only progress bars are styled by sheet. Because it is set on the application, Qt paints through
// its style sheet style on top of this one, which changes how some elements arrive here; see
// CE_HeaderSection in drawControl().
const char* const kStyleSheet =
    "QProgressBar {border: 1px solid gray; border-radius: 5px; background: black; "
    "padding: 2px;}\n"
    "QProgressBar:horizontal {text-align: right; margin-right: 4ex;}\n"
    "QProgressBar:vertical {text-align: top center; margin-top: 4ex;}\n"
    "QProgressBar::chunk:horizontal {background: qlineargradient(x1: 0.5, y1: 0, "
    "x2: 0.5, y2: 1, stop: 0 blue, stop: .5 lightgray, stop: 1 blue);}\n"
    "QProgressBar::chunk:vertical {background: qlineargradient(x1: 0, y1: 0.5, "
    "x2: 1, y2: 0.5, stop: 0 blue, stop: .5 lightgray, stop: 1 blue);}\n";

// A brush set without a colour group goes to all groups, so each Disabled override has to follow
// the general line for its role; the other way round it would be overwritten.
QPalette suitePalette()
{
    QPalette p;
    p.setBrush(QPalette::Window, QColor(Qt::black));
    p.setBrush(QPalette::WindowText, QColor(Qt::white));
    p.setBrush(QPalette::Disabled, QPalette::WindowText, QColor(Qt::darkGray));
    p.setBrush(QPalette::Button, QColor(Qt::lightGray));
    p.setBrush(QPalette::Disabled, QPalette::Button, QColor(Qt::darkGray));
    p.setBrush(QPalette::ButtonText, QColor(Qt::white));
    p.setBrush(QPalette::Disabled, QPalette::ButtonText, QColor(Qt::lightGray));
    p.setBrush(QPalette::Text, QColor(Qt::white));
    p.setBrush(QPalette::Disabled, QPalette::Text, QColor(Qt::darkGray));
    p.setBrush(QPalette::Base, QColor(30, 30, 35));
    p.setBrush(QPalette::AlternateBase, QColor(60, 60, 65));
    p.setBrush(QPalette::Light, QColor(112, 113, 114));
    // Derived from Light, so it must come after that line. A factor of 200 halves the brightness:
    // the strongest channel goes from 114 to about 57.
    p.setBrush(QPalette::Midlight, p.color(QPalette::Active, QPalette::Light).darker(200));
    p.setBrush(QPalette::Dark, QColor(34, 34, 35));
    p.setBrush(QPalette::Highlight, QColor(169, 206, 255));
    p.setBrush(QPalette::Disabled, QPalette::Highlight, QColor(Qt::darkGray));
    p.setBrush(QPalette::HighlightedText, QColor(Qt::darkBlue));
    return p;
}

// The dialog whose decoration is in progress: polishing it again from inside the decoration
// (window flag changes re-polish) must not decorate it twice.
QDialog* g_decorating = nullptr;

} // namespace

OrbStyle::OrbStyle()
    : m_palette(suitePalette()), m_hints(QPainter::Antialiasing | QPainter::TextAntialiasing),
      m_closePixmap(QStringLiteral(":/Resources/close.png")),
      m_normalPixmap(QStringLiteral(":/Resources/normal.png"))
{
    // The cast gives null when there is no application object or it is not a QApplication; the
    // style sheet is then not set.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        qApp->setStyleSheet(QString::fromLatin1(kStyleSheet));
}

OrbStyle::~OrbStyle() = default;

QPalette OrbStyle::standardPalette() const
{
    return m_palette;
}

// Walks clockwise from the end of the top left corner. Mind the order of the radii: both left
// corners come before the right ones. They are not clamped, so two radii along one side should not
// add up to more than its length, or the edge runs backwards. For a rectangle of 100 by 40 at the
// origin with topLeft 10, the path starts at (10, 0) and its last curve leads from (0, 10) back
// there.
QPainterPath OrbStyle::buttonPanelPath(const QRectF& rect, int topLeft, int bottomLeft, int topRight,
                                       int bottomRight)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const qreal a = topLeft, b = bottomLeft, c = topRight, d = bottomRight;
    QPainterPath path(QPointF(x + a, y));
    path.lineTo(x + w - c, y);
    path.quadTo(x + w, y, x + w, y + c);
    path.lineTo(x + w, y + h - d);
    path.quadTo(x + w, y + h, x + w - d, y + h);
    path.lineTo(x + b, y + h);
    path.quadTo(x, y + h, x, y + h - b);
    path.lineTo(x, y + a);
    path.quadTo(x, y, x + a, y);
    return path;
}

QPainterPath OrbStyle::buttonPanelPath(const QRectF& rect, int top, int bottom)
{
    // Left and right are mirrored: top 8 and bottom 0 round both upper corners and keep both lower
    // ones sharp.
    return buttonPanelPath(rect, top, bottom, top, bottom);
}

// The values set here are fixed and ignore the option and the widget, so both may be null for
// them.
int OrbStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const
{
    switch (pm) {
    case PM_ButtonMargin:
        return 10;
    case PM_DefaultFrameWidth:
        return 2;
    case PM_ScrollBarSliderMin:
        return 50;
    case PM_TabBarTabHSpace:
        return 40;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 2;
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuBarHMargin:
        return 0;
    case PM_ToolBarIconSize:
        return 20;
    case PM_CheckBoxLabelSpacing:
        return 5;
    default:
        return QCommonStyle::pixelMetric(pm, opt, w);
    }
}

int OrbStyle::styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const
{
    switch (sh) {
    case SH_MainWindow_SpaceBelowMenuBar:
    case SH_Menu_AllowActiveAndDisabled:
    case SH_MenuBar_AltKeyNavigation:
    case SH_ComboBox_ListMouseTracking:
    case SH_Menu_MouseTracking:
    case SH_MenuBar_MouseTracking:
    case SH_Slider_StopMouseOverSlider:
    case SH_ItemView_ShowDecorationSelected:
        // These hints are plain switches; ret is left untouched, and only the base class may fill
        // it.
        return 1;
    default:
        return QCommonStyle::styleHint(sh, opt, w, ret);
    }
}

QSize OrbStyle::sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& contents,
                                 const QWidget* w) const
{
    switch (ct) {
    case CT_PushButton: {
        // Asks the base class by name, so an override of this metric in this class would not be
        // seen here.
        const int least = QCommonStyle::pixelMetric(PM_DialogButtonsButtonWidth, opt, w);
        QSize size = QCommonStyle::sizeFromContents(ct, opt, contents, w);
        // The shortfall of the contents is added to the full size, so the margins stay on top of
        // the minimum. If least were 75 and the contents 50 wide, 25 would be added, the width a
        // button with 75 wide contents would have.
        if (contents.width() < least)
            size.rwidth() += least - contents.width();
        return size;
    }
    case CT_MenuItem:
        // Computed from the contents alone, without the base class: 80 by 16 becomes 110 by 20.
        return QSize(contents.width() + 30, contents.height() + 4);
    case CT_MenuBarItem:
        // Room for one small icon is added whether or not the item has one: with an icon size of
        // 16, contents 40 wide become 86. The height stays that of the contents.
        return QSize(contents.width() + pixelMetric(PM_SmallIconSize, opt, w) + 30, contents.height());
    default:
        return QCommonStyle::sizeFromContents(ct, opt, contents, w);
    }
}

QRect OrbStyle::subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const
{
    return QCommonStyle::subElementRect(se, opt, w);
}

QPixmap OrbStyle::standardPixmap(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const
{
    switch (sp) {
    case SP_TitleBarCloseButton:
        // Scaled anew on each call to fit into 12 by 12 with its proportions kept: a 24 by 16
        // picture would become 12 by 8. A picture that failed to load gives a null pixmap.
        return m_closePixmap.scaled(12, 12, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    case SP_TitleBarNormalButton:
        return m_normalPixmap.scaled(12, 12, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    default:
        return QCommonStyle::standardPixmap(sp, opt, w);
    }
}

// Decorates a dialog once; other widgets and frameless dialogs are left as they are. An existing
// DialogPolisher child is the mark of a finished decoration. It is looked for with dynamic_cast
// because the class has no Q_OBJECT macro, which qobject_cast needs.
void OrbStyle::polish(QWidget* widget)
{
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (!dialog || dialog == g_decorating)
        return;
    if (dialog->windowFlags() & Qt::FramelessWindowHint)
        return;
    // A dialog is polished again whenever style sheets change; it keeps its first decoration.
    for (QObject* child : dialog->children())
        if (dynamic_cast<DialogPolisher*>(child))
            return;

    // The DialogPolisher is created last, so until then only this pointer stops a nested call. It
    // has to be cleared on every way out: a return added between here and the end would leave this
    // dialog marked as in progress.
    g_decorating = dialog;
    // The window title is read once, here; a later change of it does not reach the label. The
    // dialog owns the label as its parent.
    auto* title =
        new QLabel(QStringLiteral("<H1>") + dialog->windowTitle() + QStringLiteral("</H1>"), dialog);
    title->setMargin(5);
    // The menu bar slot puts the label above the contents and reserves its height. Without a
    // layout the label is simply a child lying over the dialog.
    if (QLayout* layout = dialog->layout())
        layout->setMenuBar(title);
    // Done after the title is in the layout so that the size hint includes it. It only grows: 300
    // by 100 with a hint of 250 by 140 becomes 300 by 140.
    dialog->resize(dialog->size().expandedTo(dialog->sizeHint()));
    // Every decorated dialog ends as a bare splash window, without any hint it was made with. Qt
    // adds its default hints to the flags it stores, so the flags are compared with those that
    // setting Qt::SplashScreen alone leaves.
    static const Qt::WindowFlags splash = [] {
        QWidget probe;
        probe.setWindowFlags(Qt::SplashScreen);
        return probe.windowFlags();
    }();
    // Setting window flags hides a visible window and can polish it again, so it is skipped when
    // nothing would change.
    if (dialog->windowFlags() != splash)
        dialog->setWindowFlags(Qt::SplashScreen);
    // No pointer is kept: the dialog owns the object, and its event filters work for as long as it
    // lives.
    new DialogPolisher(dialog, title);
    g_decorating = nullptr;
}

namespace {

// Each routine leaves its own pen, brush and hints behind; the painter handed in by a widget
// gets its state back after every element.
class PainterState
{
public:
    explicit PainterState(QPainter* p) : m_p(p) { m_p->save(); }
    ~PainterState() { m_p->restore(); }
    // A copy would restore the painter a second time for a single save.
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter* m_p;
};

} // namespace

void OrbStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                             const QWidget* w) const
{
    // Must come before PainterState, which uses the painter at once.
    if (!opt || !p) {
        QCommonStyle::drawPrimitive(pe, opt, p, w);
        return;
    }
    PainterState state(p);
    switch (pe) {
    case PE_Frame:
        drawFrame(opt, p, w);
        return;
    case PE_FrameDockWidget:
        drawFrameDockWidget(opt, p, w);
        return;
    case PE_FrameFocusRect:
        drawFrameFocusRect(opt, p, w);
        return;
    case PE_FrameGroupBox:
        drawFrameGroupBox(opt, p, w);
        return;
    case PE_FrameLineEdit:
        drawFrameLineEdit(opt, p, w);
        return;
    case PE_FrameMenu:
        p->fillRect(opt->rect, opt->palette.brush(QPalette::Light));
        return;
    case PE_PanelButtonBevel:
        drawPanelButtonBevel(opt, p, w);
        return;
    case PE_PanelButtonTool:
        drawPanelButtonTool(opt, p, w);
        return;
    case PE_PanelMenuBar:
        drawPanelMenuBar(opt, p, w);
        return;
    case PE_IndicatorArrowDown:
        // The four arrows share one routine and differ only in the direction passed.
        drawIndicatorArrow(opt, p, Down);
        return;
    case PE_IndicatorArrowUp:
        drawIndicatorArrow(opt, p, Up);
        return;
    case PE_IndicatorArrowLeft:
        drawIndicatorArrow(opt, p, Left);
        return;
    case PE_IndicatorArrowRight:
        drawIndicatorArrow(opt, p, Right);
        return;
    case PE_IndicatorBranch:
        drawIndicatorBranch(opt, p, w);
        return;
    case PE_IndicatorCheckBox:
        drawIndicatorCheckBox(opt, p, w);
        return;
    case PE_IndicatorDockWidgetResizeHandle:
        drawIndicatorDockWidgetResizeHandle(opt, p, w);
        return;
    case PE_IndicatorHeaderArrow:
        drawIndicatorHeaderArrow(opt, p, w);
        return;
    case PE_IndicatorRadioButton:
        drawIndicatorRadioButton(opt, p, w);
        return;
    default:
        // The library's own element is not an enumerator of QStyle, so it is compared here instead
        // of being a case label, about which compilers may warn.
        if (pe == PE_OrbTabPanelFrame) {
            drawOrbTabPanelFrame(opt, p, w);
            return;
        }
        QCommonStyle::drawPrimitive(pe, opt, p, w);
    }
}

void OrbStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    if (!opt || !p) {
        QCommonStyle::drawControl(ce, opt, p, w);
        return;
    }
    PainterState state(p);
    switch (ce) {
    case CE_PushButton:
        // With another type of option nothing is painted, not even by the base class. The label
        // needs a rectangle narrowed to the contents; as the option is const, a copy carries it.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
            drawPushButton(opt, p, w);
            QStyleOptionButton label = *button;
            label.rect = subElementRect(SE_PushButtonContents, button, w);
            QCommonStyle::drawControl(CE_PushButtonLabel, &label, p, w);
        }
        return;
    case CE_CheckBox:
        // Indicator and label both get the option unchanged, with the rectangle of the whole
        // control, so each routine has to find its own part in it. Radio buttons work the same
        // way.
        proxy()->drawPrimitive(PE_IndicatorCheckBox, opt, p, w);
        proxy()->drawControl(CE_CheckBoxLabel, opt, p, w);
        return;
    case CE_CheckBoxLabel:
        drawCheckBoxLabel(opt, p, w);
        return;
    case CE_RadioButton:
        proxy()->drawPrimitive(PE_IndicatorRadioButton, opt, p, w);
        proxy()->drawControl(CE_RadioButtonLabel, opt, p, w);
        return;
    case CE_RadioButtonLabel:
        drawRadioButtonLabel(opt, p, w);
        return;
    case CE_TabBarTab:
        // The tab's shape goes first, as the label is painted over it.
        drawTabBarTab(opt, p, w);
        proxy()->drawControl(CE_TabBarTabLabel, opt, p, w);
        return;
    case CE_TabBarTabLabel:
        drawTabBarTabLabel(opt, p, w);
        return;
    case CE_MenuItem:
        drawMenuItem(opt, p, w);
        return;
    case CE_MenuBarItem:
        drawMenuBarItem(opt, p, w);
        return;
    case CE_MenuBarEmptyArea:
        drawMenuEmptyArea(opt, p, w);
        return;
    case CE_Header:
        drawHeader(opt, p, w);
        proxy()->drawControl(CE_HeaderLabel, opt, p, w);
        // Requested for every header, sorted or not, and last so that it lies above the background
        // and the label.
        proxy()->drawPrimitive(PE_IndicatorHeaderArrow, opt, p, w);
        return;
    case CE_HeaderSection:
        // Reached instead of CE_Header when a style sheet is in force: the sheet's style paints
        // the header in parts.
        drawHeader(opt, p, w);
        return;
    case CE_HeaderLabel:
        drawHeaderLabel(opt, p, w);
        return;
    case CE_SizeGrip:
        drawSizeGrip(opt, p, w);
        return;
    case CE_RubberBand:
        drawRubberBand(opt, p, w);
        return;
    case CE_DockWidgetTitle:
        drawDockWidgetTitle(opt, p, w);
        return;
    case CE_ComboBoxLabel:
        drawComboBoxLabel(opt, p, w);
        return;
    case CE_ToolBar:
        p->fillRect(opt->rect, opt->palette.brush(QPalette::Window));
        return;
    default:
        if (ce == CE_OrbTabPanelButton) {
            if (qstyleoption_cast<const QStyleOptionButton*>(opt)) {
                drawOrbTabPanelButton(opt, p, w);
                // Unlike CE_PushButton, the label gets the button's full rectangle.
                QCommonStyle::drawControl(CE_PushButtonLabel, opt, p, w);
            }
            return;
        }
        QCommonStyle::drawControl(ce, opt, p, w);
    }
}

void OrbStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                  const QWidget* w) const
{
    if (!opt || !p) {
        QCommonStyle::drawComplexControl(cc, opt, p, w);
        return;
    }
    PainterState state(p);
    switch (cc) {
    case CC_SpinBox:
        drawSpinBox(opt, p, w);
        return;
    case CC_ComboBox:
        drawComboBox(opt, p, w);
        return;
    case CC_ScrollBar:
        drawScrollBar(opt, p, w);
        return;
    case CC_GroupBox:
        // The frame goes first so that drawGroupBox() can paint over it. It is handed the group
        // box's complex option, not a QStyleOptionFrame, so drawFrameGroupBox() cannot count on
        // frame fields.
        proxy()->drawPrimitive(PE_FrameGroupBox, opt, p, w);
        drawGroupBox(opt, p, w);
        return;
    default:
        QCommonStyle::drawComplexControl(cc, opt, p, w);
    }
}
