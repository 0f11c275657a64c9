/*
 * Creates the widgets of the playback bar and lays them out in one grid row, from left cap to
 * right cap. The buttons sit in four group widgets, so a whole group can be moved to another cell
 * at once. Even grid columns hold widgets and odd ones stretchable spacers, which share out the
 * spare width. setupUi builds everything and ends with retranslateUi, which sets the texts and
 * shortcuts; no signals are connected here. The object names matter, because OrbPlayback
 * identifies a clicked button by them.
 */
#include "widgets/playback/playbackform.h"

#include "widgets/controls/orbbitmapbutton.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

#include <initializer_list>

namespace {

// Prefix for the picture names passed to makeButton. It must keep its final slash, since the file
// name is appended directly.
const char kPictures[] = ":/playback/Resources/blayback/";

// The parent owns the new button. The fixed size policy stops the layout from stretching it, so
// spare width goes to the spacers.
OrbBitmapButton* makeButton(QWidget* parent, const char* name, int width, const char* up)
{
    auto* b = new OrbBitmapButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setMinimumSize(width, 40);
    b->setIcon(QIcon(QLatin1String(kPictures) + QLatin1String(up)));
    return b;
}

// Creating the layout with the group as parent installs it there. Spacing and margins are zeroed
// so that neighbouring buttons touch and the group is no higher than its buttons.
QHBoxLayout* groupLayout(QWidget* group, const char* name)
{
    auto* layout = new QHBoxLayout(group);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QWidget* makeGroup(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Has no size of its own and grows sideways only when there is room. The layout it is added to
// takes ownership.
QSpacerItem* spacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Unlike makeButton, this takes the full resource path of its picture.
QLabel* endCap(QWidget* parent, const char* name, const char* picture)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumSize(27, 40);
    label->setPixmap(QPixmap(QLatin1String(picture)));
    return label;
}

void addAll(QHBoxLayout* layout, std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets)
        layout->addWidget(w);
}

// While the button is held, clicked comes again after one second and then every half second: at
// 1.0, 1.5 and 2.0 seconds. Each of these becomes its own stateChanged in OrbPlayback.
void setAutoRepeat(OrbBitmapButton* b)
{
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(1000);
    b->setAutoRepeatInterval(500);
}

} // namespace

// Call it once for a widget, before any member is used: it creates all the widgets and fills the
// pointers. The widgets belong to the playback widget through their parents, not to this object.
void Ui_playback::setupUi(QWidget* playback)
{
    // A name the caller has already given is kept.
    if (playback->objectName().isEmpty())
        playback->setObjectName(QStringLiteral("playback"));
    playback->resize(857, 40);
    playback->setMinimumSize(377, 40);
    // The greatest height of 80 is room for two rows of 40-pixel buttons, which the bar needs when
    // it is folded.
    playback->setMaximumSize(16777215, 80);

    gridLayout = new QGridLayout(playback);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    // The bar is exactly one button high; margins would squeeze the 40-pixel pictures.
    gridLayout->setContentsMargins(0, 0, 0, 0);

    lStatPanel = endCap(playback, "lStatPanel", ":/panel/Resources/panel/button_bar_left.bmp");
    lStatPanel->setLineWidth(0);
    gridLayout->addWidget(lStatPanel, 0, 0);
    horizontalSpacer = spacer();
    gridLayout->addItem(horizontalSpacer, 0, 1);

    widgetLeft = makeGroup(playback, "widgetLeft");
    horizontalLayout = groupLayout(widgetLeft, "horizontalLayout");
    bToBegin = makeButton(widgetLeft, "bToBegin", 54, "Rewind_BW_1_U.png");
    bToFirst = makeButton(widgetLeft, "bToFirst", 54, "Rewind_BW_2_U.png");
    bToPrevious = makeButton(widgetLeft, "bToPrevious", 54, "Rewind_BW_3_U.png");
    // Only the two single-frame buttons repeat; the other jumps happen once per press.
    setAutoRepeat(bToPrevious);
    addAll(horizontalLayout, {bToBegin, bToFirst, bToPrevious});
    horizontalSpacer_2 = spacer();
    // The spacer inside the group keeps the three buttons together at its left when the grid
    // column is wider than they are.
    horizontalLayout->addItem(horizontalSpacer_2);
    gridLayout->addWidget(widgetLeft, 0, 2);
    horizontalSpacer_3 = spacer();
    gridLayout->addItem(horizontalSpacer_3, 0, 3);

    widgetPlay = makeGroup(playback, "widgetPlay");
    horizontalLayout_2 = groupLayout(widgetPlay, "horizontalLayout_2");
    bBackward = makeButton(widgetPlay, "bBackward", 60, "Play_BW_U.png");
    // Backward, pause and play are checkable so that they can show the current play state.
    // bSelection stands among them but is not, as it only carries a menu.
    bBackward->setCheckable(true);
    bPause = makeButton(widgetPlay, "bPause", 41, "Pause_U.png");
    bPause->setCheckable(true);
    bSelection = makeButton(widgetPlay, "bSelection", 26, "Pause_U.png");
    bPlay = makeButton(widgetPlay, "bPlay", 60, "Play_FW_U.png");
    bPlay->setCheckable(true);
    addAll(horizontalLayout_2, {bBackward, bPause, bSelection, bPlay});
    gridLayout->addWidget(widgetPlay, 0, 4);
    horizontalSpacer_5 = spacer();
    gridLayout->addItem(horizontalSpacer_5, 0, 5);

    widgetRight = makeGroup(playback, "widgetRight");
    horizontalLayout_3 = groupLayout(widgetRight, "horizontalLayout_3");
    bToNext = makeButton(widgetRight, "bToNext", 54, "Rewind_FW_3_U.png");
    setAutoRepeat(bToNext);
    bToLast = makeButton(widgetRight, "bToLast", 54, "Rewind_FW_2_U.png");
    bToEnd = makeButton(widgetRight, "bToEnd", 54, "Rewind_FW_1_U.png");
    addAll(horizontalLayout_3, {bToNext, bToLast, bToEnd});
    // The right group and the group at column 8 are the ones OrbPlayback::resizeEvent moves. It
    // puts them back into columns 6 and 8 by number, so a change of columns here has to be made
    // there too.
    gridLayout->addWidget(widgetRight, 0, 6);
    horizontalSpacer_7 = spacer();
    gridLayout->addItem(horizontalSpacer_7, 0, 7);

    widgetOther = makeGroup(playback, "widgetOther");
    horizontalLayout_4 = groupLayout(widgetOther, "horizontalLayout_4");
    bGoto = makeButton(widgetOther, "bGoto", 52, "Goto_U.png");
    bSaveAvi = makeButton(widgetOther, "bSaveAvi", 52, "Save_AVI_U.png");
    bSaveJpeg = makeButton(widgetOther, "bSaveJpeg", 52, "Save_JPG_U.png");
    // Added one by one, not with addAll, because spacers stand between these buttons and spread
    // them over the group's width.
    horizontalLayout_4->addWidget(bGoto);
    horizontalSpacer_8 = spacer();
    horizontalLayout_4->addItem(horizontalSpacer_8);
    horizontalLayout_4->addWidget(bSaveAvi);
    horizontalSpacer_10 = spacer();
    horizontalLayout_4->addItem(horizontalSpacer_10);
    horizontalLayout_4->addWidget(bSaveJpeg);
    gridLayout->addWidget(widgetOther, 0, 8);
    horizontalSpacer_9 = spacer();
    gridLayout->addItem(horizontalSpacer_9, 0, 9);

    lEndPanel = endCap(playback, "lEndPanel", ":/panel/Resources/panel/button_bar_right.bmp");
    gridLayout->addWidget(lEndPanel, 0, 10);

    // Has to come last, since it uses all the buttons.
    retranslateUi(playback);
}

// Can be called again after a change of language: it only sets properties and creates nothing.
// Each tool tip is put back to its plain text, without the shortcut.
void Ui_playback::retranslateUi(QWidget* playback)
{
    // The context "playback" and the English text together form the lookup key. Changing either
    // one loses the existing translation, and the English text is then shown.
    const auto tr = [](const char* text) { return QCoreApplication::translate("playback", text); };
    playback->setWindowTitle(tr("Form"));
    playback->setToolTip(QString());
    bToBegin->setToolTip(tr("Previous event.<br>Click to jump to previous event."));
    // The key sequences go through translation as well, so a language can assign other keys. A
    // translation that is no valid sequence would leave the button without its shortcut.
    bToBegin->setShortcut(QKeySequence(tr("Ctrl+Alt+Q")));
    bToFirst->setToolTip(tr("Go back.<br>Click to skip some seconds backward."));
    bToFirst->setShortcut(QKeySequence(tr("Ctrl+Alt+W")));
    bToPrevious->setToolTip(
        tr("Previous frame.<br>Press for jumping to the previous frame.<br>Press and hold "
           "to continously frame-by-frame reviewing."));
    bToPrevious->setShortcut(QKeySequence(tr("Ctrl+Alt+E")));
    bBackward->setToolTip(tr("Playback backwards.<br>Click to start playback backwards.<br>Click again to "
                             "change blayback speed."));
    bBackward->setShortcut(QKeySequence(tr("Ctrl+Alt+R")));
    bPause->setToolTip(tr("Pause/continue.<br>Click to hold playback. Click again to continue."));
    bPause->setShortcut(QKeySequence(tr("Ctrl+Alt+T")));
    bSelection->setToolTip(QString());
    // An empty sequence means no shortcut, so the selection menu has no key of its own.
    bSelection->setShortcut(QKeySequence());
    bPlay->setToolTip(tr("Playback.<br>Click to start blayback.<br>Click again to change playback speed."));
    bPlay->setShortcut(QKeySequence(tr("Ctrl+Alt+Y")));
    bToNext->setToolTip(tr("Next frame.<br>Press for jumping to the next frame.<br>Press and hold to "
                           "continously frame-by-frame reviewing."));
    bToNext->setShortcut(QKeySequence(tr("Ctrl+Alt+U")));
    bToLast->setToolTip(tr("Skip.<br>Click to jump some seconds forwards."));
    bToLast->setShortcut(QKeySequence(tr("Ctrl+Alt+I")));
    bToEnd->setToolTip(tr("Next event.<br>Click to jump to the next event at any camera."));
    bToEnd->setShortcut(QKeySequence(tr("Ctrl+Alt+O")));
    bGoto->setToolTip(tr("Serch by time and date."));
    bGoto->setShortcut(QKeySequence(tr("Alt+T")));
    bSaveAvi->setToolTip(
        tr("Save selected fragment.<br>Click at the scale to select begin and end of fragment."));
    bSaveAvi->setShortcut(QKeySequence(tr("Alt+M")));
    bSaveJpeg->setToolTip(tr("Make screenshot of selected camera."));
    bSaveJpeg->setShortcut(QKeySequence(tr("Alt+S")));
}
