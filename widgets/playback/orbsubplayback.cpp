/*
 * Reports clicks on six jump buttons as one stateChanged value each, and refolds the panel when
 * its height crosses 216 pixels. The form creates the buttons, the constructor connects them all
 * to one slot, and that slot tells them apart by object name. Three of the buttons change their
 * grid cell on folding; the other three stay where they are.
 */
#include "widgets/playback/orbsubplayback.h"

#include "widgets/controls/orbbitmapbutton.h"
#include "widgets/playback/shortcuttooltip.h"
#include "widgets/playback/ui_subplaybackform.h"

#include <QGridLayout>
#include <QResizeEvent>

namespace {

// One column of six 36-pixel buttons needs this height.
constexpr int kOneColumnHeight = 216;

void moveInGrid(QGridLayout* grid, QWidget* w, int row, int column)
{
    grid->removeWidget(w);
    grid->addWidget(w, row, column);
}

} // namespace

OrbSubPlayback::OrbSubPlayback(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui_subPlayback>())
{
    m_ui->setupUi(this);
    for (OrbBitmapButton* b :
         {m_ui->bToNext, m_ui->bForward, m_ui->bToLast, m_ui->bToFirst, m_ui->bBackward, m_ui->bToPrevious})
        connect(b, &QAbstractButton::clicked, this, &OrbSubPlayback::slot_buttonClicked);
    orbplayback::watchButtons(this);
}

OrbSubPlayback::~OrbSubPlayback() = default;

// Follows the present height: a short panel asks for the width of 82 it needs for two columns, a
// tall one for its minimum width and the full column.
QSize OrbSubPlayback::sizeHint() const
{
    if (height() < kOneColumnHeight)
        return QSize(82, minimumHeight());
    return QSize(minimumWidth(), kOneColumnHeight);
}

bool OrbSubPlayback::eventFilter(QObject* watched, QEvent* event)
{
    orbplayback::appendShortcutToToolTip(watched, event);
    // The event is only looked at, never consumed, so the button still handles it.
    return false;
}

void OrbSubPlayback::slot_buttonClicked()
{
    auto* b = qobject_cast<OrbBitmapButton*>(sender());
    if (!b) {
        qWarning("sender isn't OrbBitmapButton*");
        return;
    }
    // Pairs each button with its value, so a click on bToLast emits 4. A sender whose name matches
    // none of the six emits nothing.
    const std::pair<OrbBitmapButton*, Button> values[] = {
        {m_ui->bToNext, Next},   {m_ui->bForward, Forward},   {m_ui->bToLast, Last},
        {m_ui->bToFirst, First}, {m_ui->bBackward, Backward}, {m_ui->bToPrevious, Previous},
    };
    for (const auto& [button, value] : values)
        if (button->objectName() == b->objectName()) {
            emit stateChanged(value);
            return;
        }
}

void OrbSubPlayback::resizeEvent(QResizeEvent* event)
{
    const int h = event->size().height();
    // The order fixes the rows: bToFirst comes highest and bToPrevious lowest in both layouts.
    OrbBitmapButton* const backs[] = {m_ui->bToFirst, m_ui->bBackward, m_ui->bToPrevious};
    // Folding puts these three in rows 0 to 2 of column 1; unfolding puts them back in rows 3 to 5
    // of column 0. The flag keeps resizes on the same side of the limit from touching the grid.
    if (h < kOneColumnHeight && m_oneColumn) {
        m_oneColumn = false;
        for (int i = 0; i < 3; ++i)
            moveInGrid(m_ui->gridLayout, backs[i], i, 1);
    } else if (h >= kOneColumnHeight && !m_oneColumn) {
        m_oneColumn = true;
        for (int i = 0; i < 3; ++i)
            moveInGrid(m_ui->gridLayout, backs[i], 3 + i, 0);
    }
    event->accept();
}
