#pragma once

#include "apps/export/common/exportrecords.h"

#include <QMainWindow>

#include <memory>

class QRadioButton;
class QCheckBox;
namespace Ui {
class AviMainWindow;
}

namespace vrcexport {

struct TAviRun;

// The converter's options window: cameras, sound and subtitles, OK / Cancel. OK copies the
// choices into the run record and marks it accepted; both buttons close the frame window.
class CWinMain : public QMainWindow
{
    Q_OBJECT
public:
    CWinMain(TAviRun& run, QWidget* frame, QWidget* parent = nullptr);
    ~CWinMain() override;

    // Enables the cameras and sound channels the archive's header lists and checks the first camera.
    void enableChannels(const HDR_T& header);
    QRadioButton* cameraButton(int camera) const;

public slots:
    void onOK();

protected:
    // Enter is OK, Escape Cancel: the window is no dialog, so its buttons get no keys of their own.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::AviMainWindow> mUi;
    TAviRun& mRun;
};

} // namespace vrcexport
