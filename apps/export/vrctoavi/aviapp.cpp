/*
 * Takes the converter from its arguments to an exit code. The files come from the command line or
 * from two dialogs, the options window fills the shared run record, and convert() does the work
 * under a progress dialog. Only the first input and the first output are converted, and only when
 * the window has marked the run as accepted.
 */
#include "apps/export/vrctoavi/aviapp.h"

#include "apps/export/common/dlgprogress.h"
#include "apps/export/common/toolframe.h"
#include "apps/export/common/vrc3parser.h"
#include "apps/export/vrctoavi/aviconversion.h"
#include "apps/export/vrctoavi/avirun.h"
#include "apps/export/vrctoavi/winmain.h"
#include "settings/inifile/inifile.h"
#include "widgets/dialogs/orbdlgquestion.h"
#include "widgets/window/orbwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>

namespace vrcexport {

namespace {

const QByteArray kSession = "vrctoavi.session";

// Sets both lists or neither: a cancel in either dialog leaves the inputs empty, which the caller
// takes as a cancelled run.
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

// Parses just the first 4096 bytes with a parser of its own, so that the options window can be set
// up before the conversion. A file that does not open gives the header of a parser that was fed
// nothing.
HDR_T probeHeader(const QString& input)
{
    cVrc3Parser parser;
    QFile file(input);
    if (file.open(QIODevice::ReadOnly))
        parser.append(file.read(4096));
    return parser.header();
}

void showError(const QString& text)
{
    OrbDlgQuestion::Do(nullptr, QMessageBox::Critical, QCoreApplication::translate("vrctoavi", "Error"), text,
                       QDialogButtonBox::Ok, QDialogButtonBox::Ok, nullptr);
}

// Absolute paths are compared first, as the output need not exist yet. Canonical paths then find
// the same file behind a link; they are empty for a missing file, hence the exists() check.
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
        // Handling events after each block keeps the dialog alive. Once the user closes it, it is
        // no longer visible, the callback returns false and read() stops; finish() then still
        // completes the shortened AVI.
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
        // After a failed create() this does nothing, because the saver has taken over no file yet.
        conversion.finish();
        // A refused compressor choice arrives as this text, so context and key must match those
        // used in cAviSaver::create.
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
    dressFrame(frame, window, ini);
    window.enableChannels(probeHeader(run.inputs.first()));
    showFrameUntilClosed(frame, ini, kSession, QSize(470, 275));
    int exitCode = ExitCancelled;
    if (run.accepted) {
        exitCode = convert(run);
        saveFramePlacement(frame, ini, kSession);
    }
    frame.setCentralWidget(nullptr);
    return exitCode;
}

} // namespace vrcexport
