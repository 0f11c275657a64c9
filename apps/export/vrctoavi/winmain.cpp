/*
 * Fills the run record from an options window. The constructor marks the run as not accepted,
 * enableChannels() opens the choices the archive offers, and onOK() reads the buttons back into
 * the record. The record is held by reference, so it must outlive the window.
 */
#include "apps/export/vrctoavi/winmain.h"

#include "apps/export/common/toolframe.h"
#include "apps/export/vrctoavi/avirun.h"

#include "ui_winmain.h"

#include <QKeyEvent>
#include <QPushButton>

namespace vrcexport {

CWinMain::CWinMain(TAviRun& run, QWidget* frame, QWidget* parent)
    : QMainWindow(parent), mUi(std::make_unique<Ui::AviMainWindow>()), mRun(run)
{
    mUi->setupUi(this);
    connect(mUi->buttonBox, &QDialogButtonBox::accepted, this, &CWinMain::onOK);
    // Slots run in the order they were connected, so onOK() has filled the record before the frame
    // closes.
    connect(mUi->buttonBox, &QDialogButtonBox::accepted, frame, &QWidget::close);
    connect(mUi->buttonBox, &QDialogButtonBox::rejected, frame, &QWidget::close);
    // Cancel, or closing the window, leaves this false.
    mRun.accepted = false;
}

CWinMain::~CWinMain() = default;

QRadioButton* CWinMain::cameraButton(int camera) const
{
    QRadioButton* const buttons[] = {mUi->rbCam1, mUi->rbCam2, mUi->rbCam3, mUi->rbCam4};
    return camera >= 0 && camera < 4 ? buttons[camera] : nullptr;
}

void CWinMain::enableChannels(const HDR_T& header)
{
    // Channels 0 to 3 are cameras, 16 and 17 the two sounds; entries of type 0 and other channels
    // enable nothing.
    for (const HDR_STREAM_T& s : header.streams) {
        if (s.type == 0)
            continue;
        if (s.channel < 4) {
            cameraButton(s.channel)->setEnabled(true);
            mUi->rbAll->setEnabled(true);
        } else if (s.channel == 16) {
            mUi->rbSnd1->setEnabled(true);
        } else if (s.channel == 17) {
            mUi->rbSnd2->setEnabled(true);
        }
    }
    for (int c = 0; c < 4; ++c) {
        if (cameraButton(c)->isEnabled()) {
            cameraButton(c)->setChecked(true);
            cameraButton(c)->setFocus();
            break;
        }
    }
}

void CWinMain::onOK()
{
    mRun.cameras.clear();
    for (int c = 0; c < 4; ++c) {
        QRadioButton* b = cameraButton(c);
        // With All checked each enabled camera is taken, so the first and third enabled give 0 and
        // 2; otherwise the search ends at the checked one.
        if (mUi->rbAll->isChecked() ? b->isEnabled() : b->isChecked()) {
            mRun.cameras.append(c);
            if (!mUi->rbAll->isChecked())
                break;
        }
    }
    // The record holds 0 or 1 for a sound channel and -1 for none.
    mRun.sound = mUi->rbSnd1->isChecked() ? 0 : mUi->rbSnd2->isChecked() ? 1 : -1;
    if (mUi->rbSndNo->isChecked())
        mRun.sound = -1;
    mRun.deviceName = mUi->cbSubsDevName->isChecked();
    mRun.channelName = mUi->cbSubsChnName->isChecked();
    mRun.time = mUi->cbSubsTime->isChecked();
    mRun.channelSubtitles = mUi->cbSubsChn->isChecked();
    mRun.veltSubtitles = mUi->cbSubsVELT->isChecked();
    mRun.systemSubtitles = mUi->cbSubsSys->isChecked();
    mRun.patrol = mUi->cbKarnPatrol->isChecked();
    mRun.accepted = true;
}

void CWinMain::keyPressEvent(QKeyEvent* event)
{
    if (vrcexport::pressDialogButton(mUi->buttonBox, event))
        return;
    QMainWindow::keyPressEvent(event);
}

} // namespace vrcexport
