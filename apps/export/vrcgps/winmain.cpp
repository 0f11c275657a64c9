/*
 * Lets the user pick an output form and writes the choice into the TGpsRun record, which is held
 * by reference and so must outlive the window. The record counts as accepted only through onOK;
 * leaving by Cancel keeps the 0 set in the constructor.
 */
#include "apps/export/vrcgps/winmain.h"

#include "apps/export/common/toolframe.h"
#include "apps/export/vrcgps/gpsexport.h"
#include "apps/export/vrcgps/gpsrun.h"

#include "ui_winmain.h"

#include <QKeyEvent>
#include <QPushButton>

CWinMain::CWinMain(TGpsRun& run, QWidget* frame, QWidget* parent)
    : QMainWindow(parent), mUi(std::make_unique<Ui::MainWindow>()), mRun(run)
{
    mUi->setupUi(this);
    // Slots run in the order of their connection, so onOK stores the choice before the frame
    // closes.
    connect(mUi->buttonBox, &QDialogButtonBox::accepted, this, &CWinMain::onOK);
    connect(mUi->buttonBox, &QDialogButtonBox::accepted, frame, &QWidget::close);
    connect(mUi->buttonBox, &QDialogButtonBox::rejected, frame, &QWidget::close);
    mRun.accepted = 0;
}

CWinMain::~CWinMain() = default;

QRadioButton* CWinMain::formatButton(int index) const
{
    QRadioButton* const buttons[] = {mUi->rbFormatRaw, mUi->rbFormatGpx, mUi->rbFormatPlt, mUi->rbFormatKml};
    // An index outside 0 to 3 gives null.
    return index >= 0 && index < 4 ? buttons[index] : nullptr;
}

void CWinMain::onOK()
{
    const struct
    {
        QRadioButton* button;
        QString filter;
    } forms[] = {
        {mUi->rbFormatRaw, gpsfilters::raw()},
        {mUi->rbFormatGpx, gpsfilters::gpx()},
        {mUi->rbFormatPlt, gpsfilters::plt()},
        {mUi->rbFormatKml, gpsfilters::kml()},
    };
    // Without a checked button the filter keeps its earlier value.
    for (const auto& f : forms) {
        if (f.button->isChecked()) {
            mRun.filter = f.filter;
            break;
        }
    }
    mRun.accepted = 1;
}

void CWinMain::keyPressEvent(QKeyEvent* event)
{
    if (vrcexport::pressDialogButton(mUi->buttonBox, event))
        return;
    QMainWindow::keyPressEvent(event);
}
