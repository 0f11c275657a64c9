#pragma once

#include "tests/apps/parking/parkingfixture.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class MainWindow;
class OrbWindow;
class QFileDialog;

// Acts on the next modal dialog of type T as soon as it is shown, as the user would.
template <class T> void onNextDialog(std::function<void(T*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// Chooses a file in the next file dialog, with the named filter (its leading words suffice).
void chooseFile(const QString& path, const QString& filterStart);
// Cancels the next file dialog.
void cancelFile();
// A new empty folder under the test's private folder, one per call, so that repeated runs in
// one process start clean.
QString freshFolder(const QString& name);
// Saves a screenshot of a widget where the build keeps them; returns its path.
QString saveScreenshot(QWidget* widget, const QString& name);

// The windows of the program, made as its start-up makes them: the frame window, the main window
// in it with the four pages. Every error dialog that comes up is read and closed.
class ProgramWindows
{
public:
    ProgramWindows();
    ~ProgramWindows();
    MainWindow* main() const { return mMain; }
    OrbWindow* frame() const { return mFrame.get(); }
    // Closes the main window with its pages and threads.
    void closeMain();
    QStringList errors;

private:
    std::unique_ptr<OrbWindow> mFrame;
    MainWindow* mMain = nullptr;
    QTimer mErrorWatch;
};

// Simulated recorders on 127.0.0.2 and 127.0.0.3 for the pages.
class PagesNet : public ParkingNet
{
protected:
    void SetUp() override;
    // Waits for a condition, processing events.
    static bool waitUntil(const std::function<bool()>& ready);
    // Saves a screenshot of a widget where the build keeps them.
    static QString screenshot(QWidget* widget, const QString& name);
};
