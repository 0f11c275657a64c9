#pragma once

#include <QMainWindow>

#include <memory>

class QRadioButton;
class QWidget;
struct TGpsRun;
namespace Ui {
class MainWindow;
}

// The exporter's window: the four output forms and OK / Cancel. OK stores the filter of the first
// selected form in the run record and marks it accepted; both buttons close the frame window.
class CWinMain : public QMainWindow
{
    Q_OBJECT
public:
    CWinMain(TGpsRun& run, QWidget* frame, QWidget* parent = nullptr);
    ~CWinMain() override;

    QRadioButton* formatButton(int index) const;

public slots:
    void onOK();

protected:
    // Enter takes the chosen form as OK does, Escape cancels: the window is no dialog, so its
    // buttons get no keys of their own.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::MainWindow> mUi;
    TGpsRun& mRun;
};
