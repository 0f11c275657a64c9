#include "apps/export/vrcgps/gpsapp.h"

#include "apps/export/common/dlgprogress.h"
#include "apps/export/common/windowplacement.h"
#include "apps/export/vrcgps/gpsexport.h"
#include "apps/export/vrcgps/gpsrun.h"
#include "apps/export/vrcgps/winmain.h"
#include "settings/inifile/inifile.h"
#include "widgets/window/orbwindow.h"
#include "widgets/window/orbwindowtitle.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>

namespace {

const QByteArray kSession = "vrcgps.session";

// Ends a local event loop when the watched window closes.
class cCloseWatcher : public QObject
{
public:
    cCloseWatcher(QWidget& window, QEventLoop& loop) : mLoop(loop) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide)
            mLoop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& mLoop;
};

QString chooseInput()
{
    return QFileDialog::getOpenFileName(nullptr, QObject::tr("Open"), QString(),
                                        QObject::tr("VRC3 files (*.vrc3)"), nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

void chooseOutput(TGpsRun& run)
{
    const QString extension = filterExtension(run.filter);
    const QString proposed = proposedOutput(run.inputs.value(0), extension);
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QObject::tr("Save"), proposed, run.filter,
                                                        nullptr, QFileDialog::DontUseNativeDialog);
    run.outputs.clear();
    if (!chosen.isEmpty())
        run.outputs.append(chosen);
}

void placeFrame(OrbWindow& frame, CIniFile& ini)
{
    const QRect saved(ini.value(kSession, "winLeft", 100), ini.value(kSession, "winTop", 100),
                      ini.value(kSession, "winWidth", 480), ini.value(kSession, "winHeight", 220));
    frame.setGeometry(vrcexport::reachableGeometry(saved));
    if (ini.value(kSession, "fullscreen", QByteArray("false")) == "true")
        frame.showMaximized();
    else
        frame.show();
}

void saveFrame(const OrbWindow& frame, CIniFile& ini)
{
    const bool maximized = frame.isMaximized();
    ini.setValue(kSession, "fullscreen", maximized ? QByteArray("true") : QByteArray("false"));
    if (maximized)
        return;
    const QRect g = frame.geometry();
    ini.setValue(kSession, "winLeft", g.left());
    ini.setValue(kSession, "winTop", g.top());
    ini.setValue(kSession, "winWidth", g.width());
    ini.setValue(kSession, "winHeight", g.height());
}

void exportTrack(const TGpsRun& run)
{
    QFile input(run.inputs.first());
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    cGpsChain chain(run.filter, run.outputs.first());
    cDlgProgress progress;
    progress.show();
    readInto(input, chain, [&](int percent) {
        progress.progressBar->setValue(percent);
        QApplication::processEvents();
        return progress.isVisible();
    });
    progress.accept();
}

} // namespace

int runGpsExporter(const QStringList& arguments)
{
    TGpsRun run;
    run.readArguments(arguments);
    if (run.inputs.isEmpty()) {
        const QString chosen = chooseInput();
        if (chosen.isEmpty())
            return 0;
        run.inputs.append(chosen);
    }

    if (!CIniFile::AnyFileExists()) {
        const QString text =
            QCoreApplication::translate("CIniFile", "File %1 not found. Please reinstall the application.")
                .arg(CIniFile::ProgramFilePath());
        QMessageBox::critical(nullptr, QStringLiteral("VrcGPS"), text);
        return 1;
    }
    CIniFile ini;
    ini.set(true);

    OrbWindow frame;
    CWinMain window(run, &frame);
    const QString title = window.windowTitle();
    frame.setWindowTitle(QStringLiteral("<i><FONT size=\"-1\">") + title +
                         QStringLiteral("</FONT><FONT size=\"1\" align=right>&nbsp;<br>") +
                         QString::fromUtf8(ini.value("common", "options_version", QByteArray())) +
                         QStringLiteral("</FONT></i>"));
    frame.QWidget::setWindowTitle(title);
    frame.setCentralWidget(&window);
    frame.orbWindowTitle()->setHiddenDevice(true);
    {
        QEventLoop loop;
        cCloseWatcher watcher(frame, loop);
        placeFrame(frame, ini);
        if (frame.isVisible())
            loop.exec();
    }

    if (run.accepted == 1) {
        chooseOutput(run);
        if (!run.outputs.isEmpty())
            exportTrack(run);
    }
    saveFrame(frame, ini);
    frame.setCentralWidget(nullptr);
    return 0;
}
