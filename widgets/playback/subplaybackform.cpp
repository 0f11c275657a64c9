/*
 * Builds the jump panel's widgets in code: setupUi creates six picture buttons, stacks them in one
 * grid column and hands over to retranslateUi for the visible texts and shortcuts. The buttons are
 * children of the panel, so Qt deletes them with it, and the struct's pointers are valid only that
 * long.
 */
#include "widgets/playback/subplaybackform.h"

#include "widgets/controls/orbbitmapbutton.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace {

OrbBitmapButton* makeButton(QWidget* parent, const char* name, const char* stem)
{
    auto* b = new OrbBitmapButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The same 41 x 36 that jumpKey paints, so the picture fills the button.
    b->setMinimumSize(41, 36);
    // The stem "Hour_FW" becomes Hour_FW_U.bmp; the resource must exist under that exact spelling.
    b->setIcon(QIcon(QStringLiteral(":/playback/Resources/blayback/%1_U.bmp").arg(QLatin1String(stem))));
    return b;
}

} // namespace

void Ui_subPlayback::setupUi(QWidget* subPlayback)
{
    if (subPlayback->objectName().isEmpty())
        subPlayback->setObjectName(QStringLiteral("subPlayback"));
    subPlayback->resize(82, 303);
    subPlayback->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    subPlayback->setMinimumSize(41, 108);
    subPlayback->setMaximumSize(82, 16777215);

    gridLayout = new QGridLayout(subPlayback);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    bToNext = makeButton(subPlayback, "bToNext", "Hour_FW");
    bForward = makeButton(subPlayback, "bForward", "Day_FW");
    bToLast = makeButton(subPlayback, "bToLast", "End");
    bToFirst = makeButton(subPlayback, "bToFirst", "Start");
    bBackward = makeButton(subPlayback, "bBackward", "Day_BW");
    bToPrevious = makeButton(subPlayback, "bToPrevious", "Hour_BW");
    // Array position is the grid row, so reordering this list reorders the panel.
    OrbBitmapButton* const order[] = {bToNext, bForward, bToLast, bToFirst, bBackward, bToPrevious};
    for (int row = 0; row < 6; ++row)
        gridLayout->addWidget(order[row], row, 0);

    // Must come last, since it dereferences all six buttons.
    retranslateUi(subPlayback);
}

void Ui_subPlayback::retranslateUi(QWidget* subPlayback)
{
    // The shortcuts go through this lookup too, so a translation of the context "subPlayback" can
    // change the keys as well as the texts.
    const auto tr = [](const char* text) { return QCoreApplication::translate("subPlayback", text); };
    subPlayback->setWindowTitle(tr("Form"));
    bToNext->setToolTip(tr("Skip one hour."));
    bToNext->setShortcut(QKeySequence(tr("Ctrl+Alt+H")));
    bForward->setToolTip(tr("Skip one day."));
    bForward->setShortcut(QKeySequence(tr("Ctrl+Alt+G")));
    bToLast->setToolTip(tr("Go to end of the record."));
    bToLast->setShortcut(QKeySequence(tr("Ctrl+Alt+F")));
    bToFirst->setToolTip(tr("Go to begin of the record."));
    bToFirst->setShortcut(QKeySequence(tr("Ctrl+Alt+D")));
    bBackward->setToolTip(tr("Return one day back."));
    bBackward->setShortcut(QKeySequence(tr("Ctrl+Alt+S")));
    bToPrevious->setToolTip(tr("Return one hour back."));
    bToPrevious->setShortcut(QKeySequence(tr("Ctrl+Alt+A")));
}
