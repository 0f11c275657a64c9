#include "apps/export/vrctoavi/aviapp.h"

#include "apps/export/common/dlgprogress.h"
#include "apps/export/common/vrc3parser.h"
#include "apps/export/common/windowplacement.h"
#include "apps/export/vrctoavi/aviconversion.h"
#include "apps/export/vrctoavi/avirun.h"
#include "apps/export/vrctoavi/winmain.h"
#include "settings/inifile/inifile.h"
#include "widgets/dialogs/orbdlgquestion.h"
#include "widgets/window/orbwindow.h"
#include "widgets/window/orbwindowtitle.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>

namespace vrcexport {

namespace {

const QByteArray kSession = "vrctoavi.session";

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

void askForInput(TAviRun& run)
{
    const QString input = QFileDialog::getOpenFileName(nullptr, QObject::tr("Input File"), QString(),
                                                       QObject::tr("VRC3 files (*.vrc3)"), nullptr,
                                                       QFileDialog::DontUseNativeDialog);
    if (input.isEmpty())
        return;
    const QString output =
        QFileDialog::getSaveFileName(nullptr, QObject::tr("Output File"), TAviRun::outputFor(input),
                                     QObject::tr("AVI files (*.avi)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (output.isEmpty())
        return;
    run.inputs = {input};
    run.outputs = {output};
}

HDR_T probeHeader(const QString& input)
{
    cVrc3Parser parser;
    QFile file(input);
    if (file.open(QIODevice::ReadOnly))
        parser.append(file.read(4096));
    return parser.header();
}

void placeFrame(OrbWindow& frame, CIniFile& ini)
{
    const QRect saved(ini.value(kSession, "winLeft", 100), ini.value(kSession, "winTop", 100),
                      ini.value(kSession, "winWidth", 470), ini.value(kSession, "winHeight", 275));
    frame.setGeometry(reachableGeometry(saved));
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

void showError(const QString& text)
{
    OrbDlgQuestion::Do(nullptr, QMessageBox::Critical, QCoreApplication::translate("vrctoavi", "Error"), text,
                       QDialogButtonBox::Ok, QDialogButtonBox::Ok, nullptr);
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    return fa.absoluteFilePath() == fb.absoluteFilePath() ||
           (fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath());
}

int convert(const TAviRun& run)
{
    cAviConversion conversion(run);
    cDlgProgress progress;
    try {
        conversion.create(run.outputs.first());
        progress.show();
        const bool whole = conversion.read(run.inputs.first(), [&](int percent) {
            progress.progressBar->setValue(percent);
            QApplication::processEvents();
            return progress.isVisible();
        });
        progress.accept();
        conversion.finish();
        return whole ? ExitConverted : ExitCancelled;
    } catch (const QString& text) {
        progress.accept();
        conversion.finish();
        if (text == QCoreApplication::translate("cAviSaver", "CANCEL"))
            return ExitCancelled;
        showError(text);
        return ExitFailed;
    }
}

} // namespace

int runAviConverter(const QStringList& arguments)
{
    TAviRun run;
    run.readArguments(arguments);
    if (run.inputs.isEmpty())
        askForInput(run);
    if (run.inputs.isEmpty())
        return ExitCancelled;
    if (run.outputs.isEmpty()) {
        for (const QString& input : run.inputs)
            run.outputs.append(TAviRun::outputFor(input));
    }
    // Converting onto the archive itself would destroy it.
    if (sameFile(run.inputs.first(), run.outputs.first())) {
        showError(QCoreApplication::translate("vrctoavi", "The output \"%1\" would overwrite the input.")
                      .arg(run.outputs.first()));
        return ExitFailed;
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
    window.enableChannels(probeHeader(run.inputs.first()));
    {
        QEventLoop loop;
        cCloseWatcher watcher(frame, loop);
        placeFrame(frame, ini);
        if (frame.isVisible())
            loop.exec();
    }
    int exitCode = ExitCancelled;
    if (run.accepted) {
        exitCode = convert(run);
        saveFrame(frame, ini);
    }
    frame.setCentralWidget(nullptr);
    return exitCode;
}

} // namespace vrcexport
