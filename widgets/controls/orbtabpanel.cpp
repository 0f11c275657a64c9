/*
 * Implements buttons that open a menu or a popup widget while checked, and the row that holds and
 * frames them. A click reaches nextCheckState, which flips the check and then runs the menu or
 * places and shows the popup; the closing menu comes back through slot_menuHide to clear the
 * check. The row keeps its buttons in m_buttons beside the layout, and a button asks the row for
 * its index while painting, so list and layout have to change together.
 */
#include "widgets/controls/orbtabpanel.h"

#include "widgets/style/orbstyle.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QStyleOption>
#include <QStylePainter>

OrbTabPanelButton::OrbTabPanelButton(QWidget* parent) : QPushButton(parent) {}

OrbTabPanelButton::OrbTabPanelButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

OrbTabPanelButton::OrbTabPanelButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
}

// Hides the non-virtual QPushButton::setMenu, so the base class never learns of this menu and its
// own menu handling stays out of the way. Call it through this type, not through a QPushButton
// pointer.
void OrbTabPanelButton::setMenu(QMenu* menu)
{
    // Otherwise the former menu would still uncheck the button whenever it closed.
    if (m_menu)
        disconnect(m_menu, &QMenu::aboutToHide, this, &OrbTabPanelButton::slot_menuHide);
    m_menu = menu;
    if (m_menu)
        connect(m_menu, &QMenu::aboutToHide, this, &OrbTabPanelButton::slot_menuHide);
    // Push buttons are not checkable by default, and nextCheckState returns at once until this is
    // set.
    setCheckable(true);
}

void OrbTabPanelButton::setPopupWidget(QWidget* widget)
{
    m_popup = widget;
    setCheckable(true);
}

void OrbTabPanelButton::slot_menuHide()
{
    // setChecked does not pass through nextCheckState, so clearing the check here cannot open the
    // menu again.
    setChecked(false);
}

// In a row of three, index 0 gives First, 1 Middle and 2 Last. The count is tested before the
// index, because a lone button also has index 0 and would otherwise be painted as First.
int OrbTabPanelButton::rowPosition() const
{
    const auto* panel = qobject_cast<const OrbTabPanel*>(parentWidget());
    if (!panel || panel->buttonsNumber() == 1)
        return OrbStyleOptionPanelButton::Only;
    const int index = panel->indexOf(this);
    if (index == 0)
        return OrbStyleOptionPanelButton::First;
    if (index == panel->buttonsNumber() - 1)
        return OrbStyleOptionPanelButton::Last;
    return OrbStyleOptionPanelButton::Middle;
}

void OrbTabPanelButton::fillOption(OrbStyleOptionPanelButton& opt) const
{
    opt.rect = QRect(0, 0, width(), height());
    // paintEvent passes the same m_option each time, so the flags are rebuilt from none; an old
    // Sunken or On flag would otherwise survive.
    opt.state = QStyle::State_None;
    if (isEnabled())
        opt.state |= QStyle::State_Enabled;
    opt.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    opt.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    opt.palette = palette();
    opt.fontMetrics = fontMetrics();
    opt.direction = layoutDirection();
    opt.styleObject = const_cast<OrbTabPanelButton*>(this);
    opt.text = text();
    opt.icon = icon();
    opt.iconSize = icon().isNull() ? QSize() : QSize(height(), height());
    opt.features = QStyleOptionButton::None;
    opt.position = rowPosition();
}

// The size follows the text and icon; the current size must not feed back into the hint, or
// every relayout would widen the button by the style's margins.
QSize OrbTabPanelButton::sizeHint() const
{
    OrbStyleOptionPanelButton opt;
    fillOption(opt);
    const QFontMetrics fm = fontMetrics();
    // Empty text is measured as one letter to get the height of a line, while its width counts as
    // 0.
    const QSize textSize = fm.size(Qt::TextShowMnemonic, text().isEmpty() ? QStringLiteral("X") : text());
    int w = text().isEmpty() ? 0 : textSize.width();
    int h = textSize.height();
    if (!icon().isNull()) {
        const QSize is = iconSize();
        // A 16-pixel icon beside text 50 pixels wide needs 50 + 16 + 4 = 70; the gap of 4 is left
        // out when there is no text.
        w += is.width() + (text().isEmpty() ? 0 : 4);
        h = std::max(h, is.height());
    }
    QSize hint = style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(w, h), this);
    // With an icon alone the width follows the styled height: a height of 24 gives a width of 30.
    if (!icon().isNull() && text().isNull())
        hint.setWidth(hint.height() + 6);
    return hint;
}

void OrbTabPanelButton::paintEvent(QPaintEvent*)
{
    fillOption(m_option);
    QStylePainter p(this);
    p.drawControl(OrbStyle::CE_OrbTabPanelButton, m_option);
}

// QAbstractButton calls this on a click, before it emits clicked, so with a menu the clicked
// signal comes only after the menu has closed.
void OrbTabPanelButton::nextCheckState()
{
    if (!isCheckable())
        return;
    setChecked(!isChecked());

    if (isChecked() && m_menu) {
        m_menu->adjustSize();
        QPoint pos = mapToGlobal(rect().bottomLeft());
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            // The virtual geometry spans all screens of the desktop, so the menu is pulled back
            // only at the far right edge. With an edge at 1920 and a menu 200 wide, a start at
            // 1800 becomes 1719.
            const QRect desktop = screen->virtualGeometry();
            const int desktopEnd = desktop.x() + desktop.width();
            if (pos.x() + m_menu->width() > desktopEnd)
                pos.setX(desktopEnd - m_menu->width() - 1);
        }
        // exec blocks until the menu closes, and slot_menuHide has cleared the check by then. The
        // check is therefore read afresh below.
        m_menu->exec(pos);
    }
    if (isChecked() && m_popup) {
        const QPoint corner = mapToGlobal(QPoint(0, height()));
        // Centres the popup under the button: a button 80 wide at x 100 puts a popup 200 wide at
        // 100 + 40 - 100 = 40.
        m_popup->move(corner.x() + width() / 2 - m_popup->width() / 2, corner.y());
        m_popup->show();
    } else if (!isChecked() && m_popup) {
        m_popup->hide();
    }
}

OrbTabPanel::OrbTabPanel(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setSpacing(1);
    m_layout->setContentsMargins(2, 2, 2, 2);
}

OrbTabPanel::~OrbTabPanel()
{
    // The buttons die with the panel's children, after the list is gone.
    for (OrbTabPanelButton* b : std::as_const(m_buttons))
        disconnect(b, &QObject::destroyed, this, nullptr);
}

// Adding to the layout makes the panel the button's parent, which is also what rowPosition relies
// on to find its row.
void OrbTabPanel::addButton(OrbTabPanelButton* button)
{
    if (!button)
        return;
    m_buttons.append(button);
    m_layout->addWidget(button);
    // A button deleted by its owner must not stay behind in the list.
    connect(button, &QObject::destroyed, this, [this, button] {
        // Only the address is compared, because the derived parts of the button are already
        // destroyed when this signal arrives.
        m_buttons.removeAll(button);
        update();
    });
    update();
}

OrbTabPanelButton* OrbTabPanel::createButton(const QString& text)
{
    auto* b = new OrbTabPanelButton(text, this);
    addButton(b);
    return b;
}

OrbTabPanelButton* OrbTabPanel::createButton(const QIcon& icon, const QString& text)
{
    auto* b = new OrbTabPanelButton(icon, text, this);
    addButton(b);
    return b;
}

// The button leaves the list before it is deleted, so the destroyed handler finds nothing more to
// remove. Without destroy it stays a child of the panel. A button that is not in the row is left
// alone, even with destroy set.
void OrbTabPanel::removeButton(OrbTabPanelButton* button, bool destroy)
{
    const int index = indexOf(button);
    if (index < 0)
        return;
    m_layout->removeWidget(button);
    m_buttons.removeAt(index);
    if (destroy)
        delete button;
    update();
}

OrbTabPanelButton* OrbTabPanel::button(int index) const
{
    return (index >= 0 && index < m_buttons.size()) ? m_buttons.at(index) : nullptr;
}

// Gives -1 for a button that is not in the row, and for null, since addButton refuses null. The
// cast only matches the list's element type.
int OrbTabPanel::indexOf(const OrbTabPanelButton* button) const
{
    return int(m_buttons.indexOf(const_cast<OrbTabPanelButton*>(button)));
}

void OrbTabPanel::positionButtons()
{
    for (OrbTabPanelButton* b : std::as_const(m_buttons))
        m_layout->removeWidget(b);
    for (OrbTabPanelButton* b : std::as_const(m_buttons))
        m_layout->addWidget(b);
}

void OrbTabPanel::paintEvent(QPaintEvent*)
{
    if (m_buttons.isEmpty())
        return;
    QStyleOption opt;
    opt.rect = QRect(0, 0, width(), height());
    opt.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
    opt.palette = palette();
    QPainter p(this);
    style()->drawPrimitive(OrbStyle::PE_OrbTabPanelFrame, &opt, &p, this);
}
