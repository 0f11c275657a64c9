/*
 * Builds a window that shows the library's widgets side by side in their various states, so that
 * their painting can be judged at once. Helper functions each build one group or page, and
 * buildGallery puts them into a grid under a title bar. States such as pressed, checked, disabled
 * or highlighted are set from code, so no mouse is needed to see them. The picture sheet is
 * separate: it draws each entry of kPictures, and it can be built alone or as a tab of the window.
 * Widgets are mostly created without a parent and get one when their layout or tab takes them in.
 */
#include "tools/widget-gallery/gallery.h"

#include "tools/widget-gallery/synthetictimeline.h"

#include "widgets/controls/orbbitmapbutton.h"
#include "widgets/controls/orbportal.h"
#include "widgets/controls/orbprogresspie.h"
#include "widgets/controls/orbslideshow.h"
#include "widgets/controls/orbsoundbutton.h"
#include "widgets/controls/orbtabpanel.h"
#include "widgets/dialogs/orbdlgquestion.h"
#include "widgets/playback/orbplayback.h"
#include "widgets/playback/orbsubplayback.h"
#include "widgets/timeline/orbtimelineview.h"
#include "widgets/timeline/timelinecontext.h"
#include "widgets/window/orbwindow.h"
#include "widgets/window/orbwindowtitle.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <iterator>

namespace gallery {

namespace {

// Qt resource paths, in the order the sheet draws them and picturePaths returns them. Resource
// names are case-sensitive, so the mixed endings such as _d and _D must stay exactly as they are.
// The count is taken from the array, so an entry can be added without changing anything else here.
const char* const kPictures[] = {
    ":/Resources/close.png",
    ":/Resources/normal.png",
    ":/Resources/unknown.png",
    ":/Resources/title-head.png",
    ":/Resources/title-background.png",
    ":/Resources/title-tail.png",
    ":/Resources/pb-minimize-normal.png",
    ":/Resources/pb-maximize-normal.png",
    ":/Resources/pb-close-normal.png",
    ":/buttons/Resources/soundbutton/header_sound_1.png",
    ":/buttons/Resources/soundbutton/header_sound_2.png",
    ":/buttons/Resources/soundbutton/header_sound_off.png",
    ":/icons/Resources/icons/information.png",
    ":/icons/Resources/icons/warning.png",
    ":/icons/Resources/icons/critical.png",
    ":/icons/Resources/icons/question.png",
    ":/panel/Resources/panel/button_bar_left.bmp",
    ":/panel/Resources/panel/button_bar_mid.bmp",
    ":/panel/Resources/panel/button_bar_right.bmp",
    ":/playback/Resources/blayback/Rewind_BW_1_U.png",
    ":/playback/Resources/blayback/Rewind_BW_1_d.png",
    ":/playback/Resources/blayback/Rewind_BW_2_U.png",
    ":/playback/Resources/blayback/Rewind_BW_2_D.png",
    ":/playback/Resources/blayback/Rewind_BW_3_U.png",
    ":/playback/Resources/blayback/Rewind_BW_3_D.png",
    ":/playback/Resources/blayback/Play_BW_U.png",
    ":/playback/Resources/blayback/Play_BW_D.png",
    ":/playback/Resources/blayback/play_bw_C.png",
    ":/playback/Resources/blayback/Pause_U.png",
    ":/playback/Resources/blayback/pause_D.png",
    ":/playback/Resources/blayback/pause_C.png",
    ":/playback/Resources/blayback/Play_FW_U.png",
    ":/playback/Resources/blayback/Play_FW_D.png",
    ":/playback/Resources/blayback/play_fw_C.png",
    ":/playback/Resources/blayback/Rewind_FW_3_U.png",
    ":/playback/Resources/blayback/Rewind_FW_3_D.png",
    ":/playback/Resources/blayback/Rewind_FW_2_U.png",
    ":/playback/Resources/blayback/Rewind_FW_2_D.png",
    ":/playback/Resources/blayback/Rewind_FW_1_U.png",
    ":/playback/Resources/blayback/Rewind_FW_1_D.png",
    ":/playback/Resources/blayback/Goto_U.png",
    ":/playback/Resources/blayback/Goto_D.png",
    ":/playback/Resources/blayback/Save_AVI_U.png",
    ":/playback/Resources/blayback/Save_AVI_D.png",
    ":/playback/Resources/blayback/Save_AVI_X.png",
    ":/playback/Resources/blayback/Save_JPG_U.png",
    ":/playback/Resources/blayback/Save_JPG_D.png",
    ":/playback/Resources/blayback/Save_JPG_X.png",
    ":/playback/Resources/blayback/Hour_FW_U.bmp",
    ":/playback/Resources/blayback/Hour_FW_D.bmp",
    ":/playback/Resources/blayback/Day_FW_U.bmp",
    ":/playback/Resources/blayback/Day_FW_D.bmp",
    ":/playback/Resources/blayback/End_U.bmp",
    ":/playback/Resources/blayback/End_D.bmp",
    ":/playback/Resources/blayback/Start_U.bmp",
    ":/playback/Resources/blayback/Start_D.bmp",
    ":/playback/Resources/blayback/Day_BW_U.bmp",
    ":/playback/Resources/blayback/Day_BW_D.bmp",
    ":/playback/Resources/blayback/Hour_BW_U.bmp",
    ":/playback/Resources/blayback/Hour_BW_D.bmp",
    ":/timeline/Resources/timeline/scroll.bmp",
    ":/timeline/Resources/timeline/background.png",
    ":/timeline/Resources/timeline/defactivity.png",
    ":/timeline/Resources/timeline/activity0.png",
    ":/timeline/Resources/timeline/activity1.png",
    ":/timeline/Resources/timeline/activity2.png",
    ":/timeline/Resources/timeline/activity3.png",
    ":/timeline/Resources/timeline/activitybk.png",
    ":/timeline/Resources/timeline/timecode.png",
    ":/timeline/Resources/timeline/b3w3brush.png",
    ":/timeline/Resources/timeline/b3o3brush.png",
};

// Paints the pictures in rows, wrapping at the widget's width; tiles under 20 pixels are
// enlarged four times so their pattern can be seen.
class PictureSheet : public QWidget
{
public:
    // Loads the pictures once, so a QGuiApplication must exist by then. The minimum height is set
    // after the loop because layoutHeight walks m_pictures; before it, the result would be 0.
    explicit PictureSheet(QWidget* parent) : QWidget(parent)
    {
        for (const char* path : kPictures)
            m_pictures.append(QPixmap(QLatin1String(path)));
        setMinimumHeight(layoutHeight(1180));
    }

    QSize sizeHint() const override { return QSize(1180, layoutHeight(1180)); }
    bool hasHeightForWidth() const override { return true; }
    // A narrower sheet wraps more often and so needs more height than the minimum, which is worked
    // out for a width of 1180.
    int heightForWidth(int w) const override { return layoutHeight(w); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Painting uses the same walk as the height calculation, so the rows drawn are the rows
        // that were measured. drawPixmap stretches the picture to the rectangle, which is how
        // small ones get enlarged.
        place(width(), [&p](const QRect& r, const QPixmap& pix) { p.drawPixmap(r, pix); });
    }

private:
    static QSize shown(const QPixmap& pix)
    {
        // A picture that failed to load keeps a 16 by 16 blank spot, so the gap shows in the
        // sheet.
        if (pix.isNull())
            return QSize(16, 16);
        // Both sides must be at most 16 for the picture to be tripled: 8 by 16 becomes 24 by 48,
        // while 17 by 8 keeps its size.
        if (pix.width() <= 16 && pix.height() <= 16)
            return pix.size() * 3;
        // A strip one to three pixels wide and taller than 16 is only widened: 3 by 40 becomes 8
        // by 40. Shorter strips were already tripled above.
        if (pix.width() < 4)
            return QSize(8, pix.height());
        return pix.size();
    }

    // Lays the pictures out from left to right with gaps of 4 and calls draw with each rectangle.
    // Returns the bottom of the last row without a gap after it, or 0 when there are no pictures.
    template <typename F> int place(int width, F draw) const
    {
        int x = 0, y = 0, rowHeight = 0;
        for (const QPixmap& pix : m_pictures) {
            const QSize s = shown(pix);
            // The test on x keeps a picture wider than the sheet from leaving an empty row before
            // it. In a width of 100, after a picture 60 wide x is 64: one of 36 ends at exactly
            // 100 and stays, one of 40 would reach 104 and starts a new row.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight + 4;
                rowHeight = 0;
            }
            draw(QRect(QPoint(x, y), s), pix);
            x += s.width() + 4;
            // The tallest picture of the row decides where the next row starts, so rows cannot
            // overlap.
            rowHeight = std::max(rowHeight, s.height());
        }
        return y + rowHeight;
    }

    int layoutHeight(int width) const
    {
        // The same walk with a draw that does nothing, leaving just the height.
        return place(width, [](const QRect&, const QPixmap&) {});
    }

    QList<QPixmap> m_pictures;
};

// The box takes over the layout and becomes the parent of the widgets in it. It has no parent
// itself until the caller adds it to a layout.
QGroupBox* group(const QString& title, QLayout* layout)
{
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

QWidget* buttonsGroup()
{
    auto* grid = new QGridLayout;
    auto* normal = new QPushButton(QStringLiteral("Normal"));
    auto* focused = new QPushButton(QStringLiteral("Focused"));
    // buildGallery finds the button by this name to give it the focus, so the two strings must
    // stay the same.
    focused->setObjectName(QStringLiteral("focusedButton"));
    auto* checked = new QPushButton(QStringLiteral("Checked"));
    // setChecked has no effect on a button that is not checkable, so this has to come first.
    checked->setCheckable(true);
    checked->setChecked(true);
    auto* pressed = new QPushButton(QStringLiteral("Pressed"));
    // setDown only changes how the button looks; clicked is not emitted.
    pressed->setDown(true);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    auto* tool = new QToolButton;
    tool->setText(QStringLiteral("Tool"));
    auto* toolDown = new QToolButton;
    toolDown->setText(QStringLiteral("Held"));
    toolDown->setDown(true);
    auto* bitmap = new OrbBitmapButton;
    bitmap->setFixedSize(36, 36);
    auto* bitmapMenu = new OrbBitmapButton;
    bitmapMenu->setFixedSize(36, 36);
    // The button is made the menu's parent so that the menu is deleted with it. The menu is empty,
    // since only the look of a button with a menu matters here.
    bitmapMenu->setMenu(new QMenu(bitmapMenu));
    grid->addWidget(normal, 0, 0);
    grid->addWidget(focused, 0, 1);
    grid->addWidget(checked, 0, 2);
    grid->addWidget(pressed, 1, 0);
    grid->addWidget(disabled, 1, 1);
    // The four small buttons share one cell of the grid, which keeps it at three columns.
    auto* row = new QHBoxLayout;
    row->addWidget(tool);
    row->addWidget(toolDown);
    row->addWidget(bitmap);
    row->addWidget(bitmapMenu);
    grid->addLayout(row, 1, 2);
    return group(QStringLiteral("Buttons"), grid);
}

QWidget* checksGroup()
{
    auto* grid = new QGridLayout;
    auto* off = new QCheckBox(QStringLiteral("Unchecked"));
    auto* on = new QCheckBox(QStringLiteral("Checked"));
    on->setChecked(true);
    auto* partly = new QCheckBox(QStringLiteral("Partly"));
    // With three states allowed, clicking the box can also bring it back to partly checked.
    partly->setTristate(true);
    partly->setCheckState(Qt::PartiallyChecked);
    auto* disabled = new QCheckBox(QStringLiteral("Disabled"));
    // Checked as well as disabled, so that the greyed mark can be seen and not just an empty
    // greyed box.
    disabled->setChecked(true);
    disabled->setEnabled(false);
    auto* r1 = new QRadioButton(QStringLiteral("Radio off"));
    auto* r2 = new QRadioButton(QStringLiteral("Radio on"));
    // Both radio buttons end up in the same group box, and buttons with one parent exclude each
    // other, so choosing one clears the other.
    r2->setChecked(true);
    grid->addWidget(off, 0, 0);
    grid->addWidget(on, 0, 1);
    grid->addWidget(partly, 0, 2);
    grid->addWidget(disabled, 1, 0);
    grid->addWidget(r1, 1, 1);
    grid->addWidget(r2, 1, 2);
    return group(QStringLiteral("Check boxes and radio buttons"), grid);
}

QWidget* inputsGroup()
{
    auto* grid = new QGridLayout;
    auto* edit = new QLineEdit(QStringLiteral("192.168.0.20:5049"));
    // One spin box stands at each end of its range, so the first cannot step up and the second
    // cannot step down. That shows the arrows in their disabled look too.
    auto* atMax = new QSpinBox;
    atMax->setRange(0, 99);
    atMax->setValue(99);
    auto* atMin = new QSpinBox;
    atMin->setRange(0, 99);
    atMin->setValue(0);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Camera 1"), QStringLiteral("Camera 2"), QStringLiteral("GPS")});
    auto* iconCombo = new QComboBox;
    iconCombo->addItem(QIcon(QStringLiteral(":/icons/Resources/icons/information.png")),
                       QStringLiteral("Events"));
    auto* editable = new QComboBox;
    editable->setEditable(true);
    editable->addItem(QStringLiteral("Editable"));
    auto* progress = new QProgressBar;
    progress->setValue(60);
    auto* vertical = new QProgressBar;
    vertical->setOrientation(Qt::Vertical);
    vertical->setValue(35);
    vertical->setFixedHeight(96);
    grid->addWidget(edit, 0, 0, 1, 2);
    grid->addWidget(atMax, 1, 0);
    grid->addWidget(atMin, 1, 1);
    grid->addWidget(combo, 2, 0);
    grid->addWidget(iconCombo, 2, 1);
    grid->addWidget(editable, 3, 0, 1, 2);
    grid->addWidget(progress, 4, 0, 1, 2);
    // Spans all five rows of the left columns, so the tall bar does not stretch a single row.
    grid->addWidget(vertical, 0, 2, 5, 1);
    return group(QStringLiteral("Inputs"), grid);
}

QWidget* menusGroup()
{
    auto* box = new QVBoxLayout;
    auto* bar = new QMenuBar;
    for (const char* title : {"File", "View", "Help"})
        bar->addMenu(QLatin1String(title));
    box->addWidget(bar);

    // A menu shown in place as a plain child widget, so its items are painted with the rest.
    auto* menu = new QMenu;
    menu->setWindowFlags(Qt::Widget);
    // QMenu draws the text after the tab as a shortcut in its own column. It is text only: no key
    // is bound to the action.
    menu->addAction(QStringLiteral("Open template...\tCtrl+O"));
    auto* checkable = menu->addAction(QStringLiteral("Show timeline"));
    checkable->setCheckable(true);
    checkable->setChecked(true);
    auto* unchecked = menu->addAction(QStringLiteral("Show events"));
    unchecked->setCheckable(true);
    menu->addSeparator();
    // An action group is exclusive by default, so the two engine entries behave as a choice of
    // one. The menu owns the group.
    auto* engines = new QActionGroup(menu);
    for (const char* engine : {"OpenGL", "Qt painting"}) {
        auto* a = menu->addAction(QLatin1String(engine));
        a->setCheckable(true);
        engines->addAction(a);
    }
    // One entry is checked from the start; otherwise the group would show no choice until the
    // first click.
    engines->actions().first()->setChecked(true);
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/icons/Resources/icons/question.png")), QStringLiteral("About"));
    // The submenu needs no more than one entry: it is there to show the arrow of an item that
    // opens another menu.
    menu->addMenu(QStringLiteral("Recent files"))->addAction(QStringLiteral("none"));
    auto* disabled = menu->addAction(QStringLiteral("Save fragment\tAlt+M"));
    disabled->setEnabled(false);
    // Makes this entry the current one, so that it is painted highlighted, together with its check
    // mark, without a mouse over it.
    menu->setActiveAction(checkable);
    box->addWidget(menu);
    return group(QStringLiteral("Menus"), box);
}

QWidget* itemsGroup()
{
    auto* box = new QVBoxLayout;
    auto* tabs = new QTabWidget;
    auto* tree = new QTreeWidget;
    tree->setHeaderLabels({QStringLiteral("Recorder"), QStringLiteral("Address"), QStringLiteral("State")});
    // Sorting is on before the items are added, so the rows are ordered by name and the header
    // shows its sort arrow.
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->header()->setSortIndicator(0, Qt::AscendingOrder);
    // An item made with a parent is added to it and owned by it, which is why the results of some
    // of these calls are not kept.
    auto* site = new QTreeWidgetItem(tree, {QStringLiteral("Depot"), QString(), QString()});
    new QTreeWidgetItem(site,
                        {QStringLiteral("Gate"), QStringLiteral("10.0.0.7"), QStringLiteral("on-line")});
    new QTreeWidgetItem(site, {QStringLiteral("Yard"), QStringLiteral("10.0.0.8"), QStringLiteral("off")});
    auto* office =
        new QTreeWidgetItem(tree, {QStringLiteral("Office"), QStringLiteral("10.0.1.2"), QString()});
    new QTreeWidgetItem(office, {QStringLiteral("Hall")});
    // Depot is opened while Office stays closed, so both states of the branch sign can be seen.
    site->setExpanded(true);
    // Child 0 is Gate, both by the order of adding and by the sort on the first column, as Gate
    // comes before Yard.
    tree->setCurrentItem(site->child(0));
    tree->setFixedHeight(130);
    tabs->addTab(tree, QStringLiteral("Devices"));
    tabs->addTab(new QWidget, QStringLiteral("Files"));
    tabs->addTab(new QWidget, QStringLiteral("Disks"));
    box->addWidget(tabs);

    auto* frames = new QHBoxLayout;
    auto* raised = new QFrame;
    raised->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    raised->setFixedSize(70, 36);
    auto* sunken = new QFrame;
    sunken->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    sunken->setFixedSize(70, 36);
    frames->addWidget(raised);
    frames->addWidget(sunken);
    auto* hbar = new QScrollBar(Qt::Horizontal);
    hbar->setRange(0, 100);
    hbar->setValue(30);
    frames->addWidget(hbar, 1);
    auto* vbar = new QScrollBar(Qt::Vertical);
    vbar->setRange(0, 100);
    vbar->setValue(70);
    vbar->setFixedHeight(70);
    frames->addWidget(vbar);
    // Has no parent yet; once in the layout, the grip resizes the top-level window that holds it.
    auto* grip = new QSizeGrip(nullptr);
    grip->setFixedSize(16, 16);
    frames->addWidget(grip, 0, Qt::AlignBottom);
    box->addLayout(frames);

    auto* dockHost = new QMainWindow;
    // A main window is a top-level window by default. This flag turns it into a plain child that
    // can sit in the layout, and only a main window offers dock areas.
    dockHost->setWindowFlags(Qt::Widget);
    auto* dock = new QDockWidget(QStringLiteral("Events"), dockHost);
    // Without features the dock cannot be closed, moved or floated, so the sample stays as it was
    // built.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* dockLabel = new QLabel(QStringLiteral("12:00:04  Motion, camera 2"));
    dock->setWidget(dockLabel);
    dockHost->addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto* centre = new QLabel(QStringLiteral("window"));
    centre->setAlignment(Qt::AlignCenter);
    dockHost->setCentralWidget(centre);
    dockHost->setFixedHeight(80);
    box->addWidget(dockHost);
    return group(QStringLiteral("Tabs, headers, frames, scroll bars, docks"), box);
}

OrbBitmapButton* playbackButton(const QString& stem, const char* down, const char* checked,
                                const char* disabled)
{
    const QString base = QStringLiteral(":/playback/Resources/blayback/");
    QIcon icon(base + stem + QStringLiteral("_U.png"));
    // Each picture goes to its own pair of icon mode and state: down is Normal and On, checked is
    // Active and Off, disabled is Disabled and Off. Pairs left out have no picture of their own.
    icon.addFile(base + QLatin1String(down), QSize(), QIcon::Normal, QIcon::On);
    if (checked)
        icon.addFile(base + QLatin1String(checked), QSize(), QIcon::Active, QIcon::Off);
    if (disabled)
        icon.addFile(base + QLatin1String(disabled), QSize(), QIcon::Disabled, QIcon::Off);
    auto* b = new OrbBitmapButton(icon);
    // The button is exactly as large as its normal picture, so neighbours in a strip without
    // spacing join up. If that picture fails to load, the size is 0 by 0 and the button cannot be
    // seen.
    b->setFixedSize(QPixmap(base + stem + QStringLiteral("_U.png")).size());
    return b;
}

QWidget* playbackStrip()
{
    auto* strip = new QWidget;
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    // A brush made from a picture repeats it, so the middle piece fills the strip at any width
    // between the left and right end pieces. The background is filled only because
    // autoFillBackground is on.
    pal.setBrush(QPalette::Window,
                 QBrush(QPixmap(QStringLiteral(":/panel/Resources/panel/button_bar_mid.bmp"))));
    strip->setPalette(pal);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new QLabel;
    left->setPixmap(QPixmap(QStringLiteral(":/panel/Resources/panel/button_bar_left.bmp")));
    row->addWidget(left);
    row->addWidget(playbackButton(QStringLiteral("Rewind_BW_1"), "Rewind_BW_1_d.png", nullptr, nullptr));
    auto* held = playbackButton(QStringLiteral("Rewind_BW_2"), "Rewind_BW_2_D.png", nullptr, nullptr);
    held->setDown(true);
    row->addWidget(held);
    row->addWidget(playbackButton(QStringLiteral("Play_BW"), "Play_BW_D.png", "play_bw_C.png", nullptr));
    auto* pause = playbackButton(QStringLiteral("Pause"), "pause_D.png", "pause_C.png", nullptr);
    pause->setCheckable(true);
    pause->setChecked(true);
    row->addWidget(pause);
    row->addWidget(playbackButton(QStringLiteral("Play_FW"), "Play_FW_D.png", "play_fw_C.png", nullptr));
    row->addWidget(playbackButton(QStringLiteral("Rewind_FW_1"), "Rewind_FW_1_D.png", nullptr, nullptr));
    // Takes up the spare width, which keeps the goto and save buttons next to the right end.
    row->addStretch(1);
    row->addWidget(playbackButton(QStringLiteral("Goto"), "Goto_D.png", nullptr, nullptr));
    auto* avi = playbackButton(QStringLiteral("Save_AVI"), "Save_AVI_D.png", nullptr, "Save_AVI_X.png");
    avi->setEnabled(false);
    row->addWidget(avi);
    auto* right = new QLabel;
    right->setPixmap(QPixmap(QStringLiteral(":/panel/Resources/panel/button_bar_right.bmp")));
    row->addWidget(right);
    strip->setFixedHeight(40);
    return strip;
}

// Fills a grid of four columns: the tab panels across row 0, the pies and the portal in row 1,
// small controls, jump buttons and the question box in row 2, and the playback strip across row 3.
QWidget* libraryGroup()
{
    auto* grid = new QGridLayout;

    auto* panel = new OrbTabPanel;
    panel->createButton(QStringLiteral("Archive"));
    auto* chosen = panel->createButton(QStringLiteral("Suffered"));
    chosen->setCheckable(true);
    chosen->setChecked(true);
    panel->createButton(QStringLiteral("On-Line"));
    panel->setFixedHeight(26);
    auto* single = new OrbTabPanel;
    single->createButton(QIcon(QStringLiteral(":/Resources/unknown.png")), QString());
    single->setFixedHeight(26);
    auto* disabledPanel = new OrbTabPanel;
    disabledPanel->createButton(QStringLiteral("Disabled"));
    disabledPanel->setEnabled(false);
    disabledPanel->setFixedHeight(26);
    auto* panels = new QHBoxLayout;
    panels->addWidget(panel);
    panels->addWidget(single);
    panels->addWidget(disabledPanel);
    panels->addStretch(1);
    grid->addLayout(panels, 0, 0, 1, 4);

    // The first pie keeps the control's defaults; the second has its progress, hole, colours and
    // suffix set, so the two can be compared.
    auto* pie = new OrbProgressPie;
    pie->setFixedSize(110, 110);
    auto* ring = new OrbProgressPie;
    ring->setFixedSize(110, 110);
    ring->setProgress(72);
    ring->setHoleSize(45);
    ring->setBusyColor(QColor(200, 60, 40));
    ring->setFreeColor(QColor(40, 140, 60));
    ring->setSuffix(QStringLiteral("Disk"));
    grid->addWidget(pie, 1, 0);
    grid->addWidget(ring, 1, 1);

    auto* portal = new OrbPortal;
    portal->setFixedSize(150, 90);
    // The colour is set on the viewport, which covers the inside of the portal, and it is painted
    // only with autoFillBackground on.
    portal->viewport()->setAutoFillBackground(true);
    QPalette pal = portal->viewport()->palette();
    pal.setColor(QPalette::Window, QColor(40, 60, 90));
    portal->viewport()->setPalette(pal);
    // The label is a child of the viewport and in no layout, so it has to be placed by hand.
    auto* portalLabel = new QLabel(QStringLiteral("4:3"), portal->viewport());
    portalLabel->move(8, 6);
    grid->addWidget(portal, 1, 2, 1, 2);

    auto* show = new OrbSlideShow(nullptr, 700);
    // The names fill the %1 of the path: information gives
    // :/icons/Resources/icons/information.png.
    for (const char* icon : {"information", "warning", "critical", "question"})
        show->addPixmap(QPixmap(QStringLiteral(":/icons/Resources/icons/%1.png").arg(QLatin1String(icon))));
    show->setFixedSize(48, 48);
    auto* sound = new OrbSoundButton;
    auto* soundOff = new OrbSoundButton;
    soundOff->setPosition(OrbSoundButton::SoundOff);
    auto* smalls = new QVBoxLayout;
    smalls->addWidget(show);
    smalls->addWidget(sound);
    smalls->addWidget(soundOff);
    grid->addLayout(smalls, 2, 0);

    auto* jumps = new QGridLayout;
    jumps->setSpacing(0);
    // The order is by column: the first three go down the left one and the last three down the
    // right one. For i = 4, Day_BW lands in row 1, column 1. The loop's 6 must match the length of
    // this list.
    const char* const jumpStems[] = {"Hour_FW", "Day_FW", "End", "Start", "Day_BW", "Hour_BW"};
    for (int i = 0; i < 6; ++i) {
        const QString base = QStringLiteral(":/playback/Resources/blayback/") + QLatin1String(jumpStems[i]);
        QIcon icon(base + QStringLiteral("_U.bmp"));
        icon.addFile(base + QStringLiteral("_D.bmp"), QSize(), QIcon::Normal, QIcon::On);
        auto* b = new OrbBitmapButton(icon);
        b->setFixedSize(41, 36);
        // Day_FW is shown held down, which brings up its _D picture beside the normal ones.
        if (i == 1)
            b->setDown(true);
        jumps->addWidget(b, i % 3, i / 3);
    }
    grid->addLayout(jumps, 2, 1);

    // The question box as it opens: decorated by the style, drawn here as a picture.
    auto* ask = new QPushButton(QStringLiteral("Ask..."));
    // The button is also the context of the connection, so the connection ends with it. window()
    // is asked at the click, because while the group is being built the button is not in the
    // gallery window yet. The answer and the value of again are dropped.
    QObject::connect(ask, &QPushButton::clicked, ask, [ask] {
        bool again = false;
        OrbDlgQuestion::Do(ask->window(), QMessageBox::Question, QStringLiteral("Delete mark"),
                           QStringLiteral("Delete the selected mark?"),
                           QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::No, &again);
    });
    auto* preview = new QLabel;
    preview->setObjectName(QStringLiteral("questionPreview"));
    {
        // The dialog lives only in this block: it is never shown, and its picture outlives it in
        // the label. Its widgets become its children through the layout and are destroyed with it.
        QDialog dlg;
        dlg.setWindowTitle(QStringLiteral("Delete mark"));
        auto* form = new QGridLayout(&dlg);
        auto* icon = new QLabel;
        icon->setPixmap(QPixmap(QStringLiteral(":/icons/Resources/icons/question.png")));
        form->addWidget(icon, 0, 0);
        form->addWidget(new QLabel(QStringLiteral("Delete the selected mark?")), 0, 1);
        form->addWidget(new QCheckBox(QStringLiteral("Don't show this message again")), 1, 1);
        form->addWidget(new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No), 2, 0, 1, 2);
        // A dialog that is not shown has been neither styled nor sized. Both are done here before
        // grab, so that the picture has the style's fonts and margins and the size the contents
        // need.
        dlg.ensurePolished();
        dlg.adjustSize();
        preview->setPixmap(dlg.grab());
    }
    auto* questions = new QVBoxLayout;
    questions->addWidget(preview);
    questions->addWidget(ask, 0, Qt::AlignLeft);
    grid->addLayout(questions, 2, 2, 1, 2);

    grid->addWidget(playbackStrip(), 3, 0, 1, 4);
    return group(QStringLiteral("Library controls"), grid);
}

// A timeline over a synthetic week, shown at the given zoom around a moment of it.
OrbTimelineView* timeline(QWidget* owner, double dayOffset, double zoom, double selectFrom, double selectTo)
{
    auto* view = new OrbTimelineView;
    view->setFixedHeight(72);
    view->setMinimumWidth(600);
    // Times in the options are seconds from the start of the week, which begins on a Wednesday, so
    // day 2 is Friday. The gap runs from 172800 to 183600.
    SyntheticTimelineSource::Options week;
    // Friday 00:00 to 03:00 UTC the camera gave no pictures: those frames keep their placeholder.
    week.previewGapFrom = 2 * 86400;
    week.previewGapTo = 2 * 86400 + 3 * 3600;
    auto* source = new SyntheticTimelineSource(week, owner);
    // dayOffset counts days and may have a fraction: 2.59 is 223776 seconds after the start,
    // Friday 14:09:36. zoom is the length of time in view, in seconds.
    source->show(view, source->begin() + dayOffset * 86400, zoom);
    // Equal ends mean no selection, so callers pass 0 and 0 for a plain timeline.
    if (selectFrom != selectTo) {
        // The selection is the user's to make with two clicks on the scale; set it here directly.
        auto* context = static_cast<orbtimeline::ViewContext*>(view->detachViewContext());
        context->selectionBegin = source->begin() + selectFrom * 86400;
        context->selectionEnd = source->begin() + selectTo * 86400;
        context->validate();
        view->attachViewContext(context);
    }
    return view;
}

QWidget* playbackTimelinePage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(4);

    auto* playback = new OrbPlayback;
    playback->setEnabled(OrbPlayback::SaveAVI, false);
    grid->addWidget(playback, 0, 0, 1, 2);

    // The jump buttons stand beside the three timelines: 216 is three times their height of 72.
    // Aligned to the top, they leave the spacing between the rows free at the bottom.
    auto* jumps = new OrbSubPlayback;
    jumps->setFixedSize(41, 216);
    grid->addWidget(jumps, 1, 0, 3, 1, Qt::AlignTop);

    // An hour, a day and the whole week; the week view runs from Wednesday to Wednesday.
    const double hour = 3600;
    // The selection from 2.585 to 2.6 is Friday 14:02:24 to 14:24:00, which lies inside the hour
    // shown around 14:09:36. At the other two zooms nothing is selected.
    grid->addWidget(timeline(page, 2.59, hour, 2.585, 2.6), 1, 1);
    grid->addWidget(timeline(page, 2.5, 24 * hour, 0, 0), 2, 1);
    // The middle of the week is day 3.5, so seven days around it cover exactly the source's week.
    grid->addWidget(timeline(page, 3.5, 7 * 24 * hour, 0, 0), 3, 1);
    // Spare width goes to the timelines and not to the column of jump buttons.
    grid->setColumnStretch(1, 1);
    return page;
}

} // namespace

// With a null parent the caller owns the sheet, until it is put into a tab or layout.
QWidget* buildPictureSheet(QWidget* parent)
{
    return new PictureSheet(parent);
}

// count must point to an int, as it is written without a check. The array is static: it stays
// valid for the whole run and must not be freed.
const char* const* picturePaths(int* count)
{
    *count = int(std::size(kPictures));
    return kPictures;
}

// Returns the window without showing it. It has no parent, so the caller owns it, and deleting it
// also deletes the widgets built here.
OrbWindow* buildGallery()
{
    auto* window = new OrbWindow;
    // The title carries markup, so that bold and italic text can be seen in the title bar.
    window->setWindowTitle(QStringLiteral("<b>Widget gallery</b> <i>orbstyle</i>"));
    OrbWindowTitle* bar = window->orbWindowTitle();
    bar->setDeviceName(QStringLiteral("Karn 16-channel recorder, main entrance, 192.168.0.20"));
    bar->setDeviceToolTip(QStringLiteral("192.168.0.20:5049"));
    // Owned by the window, so it lives as long as the title bar button that opens it.
    auto* fileMenu = new QMenu(window);
    fileMenu->addAction(QStringLiteral("Open template..."));
    bar->createButton(QStringLiteral("File"))->setMenu(fileMenu);
    auto* view = bar->createButton(QStringLiteral("View"));
    view->setCheckable(true);
    view->setChecked(true);
    bar->createButton(QStringLiteral("Help"));
    bar->addCustomWidget(new OrbSoundButton);

    auto* central = new QWidget;
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);
    auto* left = new QVBoxLayout;
    left->addWidget(buttonsGroup());
    left->addWidget(checksGroup());
    left->addWidget(inputsGroup());
    // Spare height collects below the groups, which stay packed at the top of their column.
    left->addStretch(1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(menusGroup());
    middle->addWidget(itemsGroup());
    middle->addStretch(1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addWidget(libraryGroup(), 0, 2);
    // The playback panels and timelines share the bottom row with the picture sheet; the
    // screenshot shows them, --sheet saves the pictures alone.
    auto* bottom = new QTabWidget;
    bottom->setObjectName(QStringLiteral("bottomTabs"));
    bottom->addTab(playbackTimelinePage(), QStringLiteral("Playback and timeline"));
    bottom->addTab(buildPictureSheet(nullptr), QStringLiteral("Pictures"));
    grid->addWidget(bottom, 1, 0, 1, 3);
    // Spare width goes to the library controls, and spare height to row 2, which holds nothing.
    // The two rows in use therefore do not grow apart in a tall window.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    window->setCentralWidget(central);

    // The search works only now that the groups have been put under central. Focus set before the
    // window is shown takes effect once it becomes active. If the name is not found, the window
    // just opens without this focus.
    if (auto* focused = central->findChild<QPushButton*>(QStringLiteral("focusedButton")))
        focused->setFocus();
    return window;
}

} // namespace gallery
