/*
 * Turns clicks on the playback bar into stateChanged signals and menu choices into
 * selectionChanged. One-shot buttons go through slot_buttonClicked, while the three play-state
 * buttons share an exclusive group and go through slot_playstateChanged, which also updates
 * m_state. Both slots find the signal's value by looking up the button's object name in kButtons,
 * so the names given in the form and those in the table must agree. Resizing moves two button
 * groups between the first and second grid row.
 */
#include "widgets/playback/orbplayback.h"

#include "widgets/controls/orbbitmapbutton.h"
#include "widgets/playback/shortcuttooltip.h"
#include "widgets/playback/ui_playbackform.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <iterator>

namespace {

// The panel folds into two rows below this width.
constexpr int kOneRowWidth = 695;

// Ties a button's signal value to its object name in the form. A button whose name has no entry is
// clicked without any signal being sent.
struct NamedButton
{
    OrbPlayback::Button value;
    const char* name;
};

constexpr NamedButton kButtons[] = {
    {OrbPlayback::ToBegin, "bToBegin"},     {OrbPlayback::ToFirst, "bToFirst"},
    {OrbPlayback::Previous, "bToPrevious"}, {OrbPlayback::Backward, "bBackward"},
    {OrbPlayback::Pause, "bPause"},         {OrbPlayback::Play, "bPlay"},
    {OrbPlayback::Next, "bToNext"},         {OrbPlayback::ToLast, "bToLast"},
    {OrbPlayback::ToEnd, "bToEnd"},         {OrbPlayback::Goto, "bGoto"},
    {OrbPlayback::SaveJPG, "bSaveJpeg"},    {OrbPlayback::SaveAVI, "bSaveAvi"},
};

// Zero can stand for an unknown name because each button's value is a nonzero bit: "bPlay" gives
// 32, "bSelection" gives 0.
int valueOfName(const QString& name)
{
    for (const NamedButton& b : kButtons)
        if (name == QLatin1String(b.name))
            return b.value;
    return 0;
}

// Takes the widget out of its old cell first, so that the grid holds it once. Its parent does not
// change.
void moveInGrid(QGridLayout* grid, QWidget* w, int row, int column)
{
    grid->removeWidget(w);
    grid->addWidget(w, row, column);
}

} // namespace

OrbPlayback::OrbPlayback(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui_playback>())
{
    m_ui->setupUi(this);
    m_playGroup = new QButtonGroup(this);
    m_playGroup->setExclusive(true);

    // These buttons keep no checked state, so each click is simply passed on. The play-state
    // buttons are left out, because the group below reports them and a second connection would
    // signal twice.
    for (OrbBitmapButton* b : {m_ui->bToBegin, m_ui->bToFirst, m_ui->bToPrevious, m_ui->bToNext,
                               m_ui->bToLast, m_ui->bToEnd, m_ui->bGoto, m_ui->bSaveJpeg, m_ui->bSaveAvi})
        connect(b, &QAbstractButton::clicked, this, &OrbPlayback::slot_buttonClicked);

    m_playGroup->addButton(m_ui->bBackward);
    m_playGroup->addButton(m_ui->bPause);
    m_playGroup->addButton(m_ui->bPlay);
    connect(m_playGroup, &QButtonGroup::buttonClicked, this, &OrbPlayback::slot_playstateChanged);

    m_selectionMenu = new QMenu(this);
    m_playInSelection = new QAction(tr("Play in selection"), this);
    m_playInSelection->setCheckable(true);
    m_byIntersection = new QAction(tr("By intersection"), this);
    m_byIntersection->setCheckable(true);
    m_byIntersection->setChecked(true);
    m_byOverlapping = new QAction(tr("By overlapping"), this);
    m_byOverlapping->setCheckable(true);
    // The group makes the two modes exclude each other. The on/off action stays outside it, so
    // switching selection playback off keeps the chosen mode.
    auto* subChoice = new QActionGroup(m_selectionMenu);
    subChoice->setExclusive(true);
    subChoice->addAction(m_byIntersection);
    subChoice->addAction(m_byOverlapping);
    m_selectionMenu->addAction(m_playInSelection);
    m_selectionMenu->addSeparator();
    m_selectionMenu->addAction(m_byIntersection);
    m_selectionMenu->addAction(m_byOverlapping);
    m_ui->bSelection->setMenu(m_selectionMenu);
    connectSelectionActions(true);

    orbplayback::watchButtons(this);

    // setChecked does not raise the group's buttonClicked, so slot_playstateChanged does not run
    // and m_state has to be set by hand.
    m_ui->bPause->setChecked(true);
    m_state = Pause;
    emit stateChanged(Pause);
}

// The layout owns its items; the group widgets go with the panel as its children.
OrbPlayback::~OrbPlayback() = default;

// The argument may be any int. A value that is no single button, such as 3 for ToBegin and ToFirst
// together, matches no case and gives null, which the callers test for.
QAbstractButton* OrbPlayback::button(Button b) const
{
    switch (b) {
    case ToBegin:
        return m_ui->bToBegin;
    case ToFirst:
        return m_ui->bToFirst;
    case Previous:
        return m_ui->bToPrevious;
    case Backward:
        return m_ui->bBackward;
    case Pause:
        return m_ui->bPause;
    case Play:
        return m_ui->bPlay;
    case Next:
        return m_ui->bToNext;
    case ToLast:
        return m_ui->bToLast;
    case ToEnd:
        return m_ui->bToEnd;
    case Goto:
        return m_ui->bGoto;
    case SaveJPG:
        return m_ui->bSaveJpeg;
    case SaveAVI:
        return m_ui->bSaveAvi;
    }
    return nullptr;
}

void OrbPlayback::setState(Button b)
{
    QAbstractButton* target = button(b);
    if (!target)
        return;
    // For a play-state button the exclusive group unchecks the other two. No click is raised, so
    // listeners get just the one signal sent below.
    target->setChecked(true);
    emit stateChanged(b);
}

void OrbPlayback::setEnabled(Button b, bool enabled)
{
    if (QAbstractButton* target = button(b))
        target->setEnabled(enabled);
}

bool OrbPlayback::isEnabled(Button b) const
{
    return button(b) != nullptr;
}

// The mode counts only while selection playback is on: with "By overlapping" checked the result is
// 2, and 0 once the first action is unchecked.
int OrbPlayback::selectionType() const
{
    if (!m_playInSelection->isChecked())
        return 0;
    return m_byIntersection->isChecked() ? 1 : 2;
}

// Must be called with on and off in turn. Connecting twice would make one menu choice emit
// selectionChanged twice.
void OrbPlayback::connectSelectionActions(bool on)
{
    for (QAction* a : {m_playInSelection, m_byIntersection, m_byOverlapping}) {
        if (on)
            connect(a, &QAction::triggered, this, &OrbPlayback::slot_selectionStateChanged);
        else
            disconnect(a, &QAction::triggered, this, &OrbPlayback::slot_selectionStateChanged);
    }
}

// Type 0 leaves the mode as it was and only switches selection playback off. Type 2 checks the
// overlapping mode, which unchecks the other through the group, and then the on/off action.
void OrbPlayback::setSelectionType(int type)
{
    connectSelectionActions(false);
    if (type == 1)
        m_byIntersection->setChecked(true);
    else if (type == 2)
        m_byOverlapping->setChecked(true);
    m_playInSelection->setChecked(type != 0);
    connectSelectionActions(true);
    emit selectionChanged(type);
}

void OrbPlayback::setSelectionButtonVisible(bool visible)
{
    m_ui->bSelection->setVisible(visible);
}

// The hint follows the present width: below 695 it asks for two rows of 40 pixels, otherwise for
// the one-row width at the minimum height.
QSize OrbPlayback::sizeHint() const
{
    if (width() < kOneRowWidth)
        return QSize(minimumWidth(), 80);
    return QSize(kOneRowWidth, minimumHeight());
}

bool OrbPlayback::eventFilter(QObject* watched, QEvent* event)
{
    orbplayback::appendShortcutToToolTip(watched, event);
    // Returning false lets the event go on to the button, so the filter never swallows input.
    return false;
}

void OrbPlayback::slot_buttonClicked()
{
    // sender() is null when the slot is called directly and not by a signal; that ends in the
    // warning.
    auto* b = qobject_cast<OrbBitmapButton*>(sender());
    if (!b) {
        qWarning("sender isn't OrbBitmapButton*");
        return;
    }
    if (const int value = valueOfName(b->objectName()))
        emit stateChanged(value);
}

void OrbPlayback::slot_playstateChanged(QAbstractButton* clicked)
{
    auto* b = qobject_cast<OrbBitmapButton*>(clicked);
    if (!b) {
        qWarning("sender isn't OrbBitmapButton*");
        return;
    }
    const int value = valueOfName(b->objectName());
    // The lookup covers all twelve names, so values that are no play state are dropped before they
    // can reach m_state.
    if (value != Backward && value != Pause && value != Play)
        return;
    // Stored before the signal, so a listener that calls state() already gets the new value.
    // Clicking the checked button again still comes here and emits again.
    m_state = Button(value);
    emit stateChanged(value);
}

void OrbPlayback::slot_selectionStateChanged()
{
    emit selectionChanged(selectionType());
}

void OrbPlayback::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    // The widgets move only when the width crosses 695 and the flag disagrees, so other resizes
    // leave the grid alone. Going from 700 to 694 folds the bar, and 695 unfolds it.
    if (w >= kOneRowWidth && !m_oneRow) {
        moveInGrid(m_ui->gridLayout, m_ui->widgetRight, 0, 6);
        moveInGrid(m_ui->gridLayout, m_ui->widgetOther, 0, 8);
        m_oneRow = true;
    } else if (w < kOneRowWidth && m_oneRow) {
        // Columns 2 and 4 put the two groups right under the left and the play group.
        moveInGrid(m_ui->gridLayout, m_ui->widgetRight, 1, 2);
        moveInGrid(m_ui->gridLayout, m_ui->widgetOther, 1, 4);
        m_oneRow = false;
    }
    event->accept();
}

void OrbPlayback::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setPen(Qt::NoPen);
    const QRect exposed = event->rect();
    // Paints the exposed columns over the full height. The texture is tiled from the widget's
    // origin, not from the exposed area, so partial repaints join without a seam.
    p.fillRect(QRect(QPoint(exposed.left(), 0), QPoint(exposed.right(), height() - 1)),
               QBrush(QPixmap(QStringLiteral(":/panel/Resources/panel/button_bar_mid.bmp"))));
}
