/*
 * Leads the user from input file to finished export, one modal step after another. The input comes
 * from the arguments or a file dialog, the options window works on the shared run record, and the
 * output name is asked for only after that window was accepted. The export then feeds the input
 * through a chain that writes the output while a progress dialog polls for cancel. Frame placement
 * is saved last, whether or not anything was exported.
 */
#include "apps/export/vrcgps/gpsapp.h"

#include "apps/export/common/dlgprogress.h"
#include "apps/export/common/toolframe.h"
#include "apps/export/vrcgps/gpsexport.h"
#include "apps/export/vrcgps/gpsrun.h"
#include "apps/export/vrcgps/winmain.h"
#include "settings/inifile/inifile.h"
#include "widgets/window/orbwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>

namespace {

const QByteArray kSession = "vrcgps.session";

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
    // Cleared first, so a cancelled dialog leaves the list empty, which the caller takes as no
    // export.
    run.outputs.clear();
    if (!chosen.isEmpty())
        run.outputs.append(chosen);
}

void exportTrack(const TGpsRun& run)
{
    QFile input(run.inputs.first());
    // The input is opened before the chain exists, because building the chain empties the output
    // file. An unreadable input thus leaves an existing output as it was.
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    cGpsChain chain(run.filter, run.outputs.first());
    cDlgProgress progress;
    progress.show();
    readInto(input, chain, [&](int percent) {
        progress.progressBar->setValue(percent);
        // Without this the dialog could neither repaint nor receive the Cancel click that hides it
        // and ends the reading.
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
        // Cancelling the dialog is a normal end, hence exit code 0; the absent settings file below
        // gives 1.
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
    vrcexport::dressFrame(frame, window, ini);
    vrcexport::showFrameUntilClosed(frame, ini, kSession, QSize(480, 220));

    if (run.accepted == 1) {
        chooseOutput(run);
        if (!run.outputs.isEmpty())
            exportTrack(run);
    }
    vrcexport::saveFramePlacement(frame, ini, kSession);
    // The window is a local object, so the frame gives it up before both go out of scope.
    frame.setCentralWidget(nullptr);
    return 0;
}
