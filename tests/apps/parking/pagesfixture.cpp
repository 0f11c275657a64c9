/*
 * Drives the parking client's windows as a user would and answers the modal dialogs they open. A
 * dialog helper must be called before the action that opens the dialog, since that action then
 * blocks in its own event loop while a timer gives the answer. ProgramWindows builds the windows
 * and keeps the text of error dialogs in errors; PagesNet adds the second recorder to ParkingNet.
 */
#include "tests/apps/parking/pagesfixture.h"

#include "apps/parking/pages/appwindows.h"
#include "apps/parking/pages/mainwindow.h"
#include "apps/parking/pages/startup.h"
#include "apps/parking/widgets/errorbrowser.h"
#include "tests/support/testenv.h"
#include "widgets/window/orbwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>

void chooseFile(const QString& path, const QString& filterStart)
{
    onNextDialog<QFileDialog>([path, filterStart](QFileDialog* dialog) {
        for (const QString& f : dialog->nameFilters())
            if (f.startsWith(filterStart))
                dialog->selectNameFilter(f);
        // The answer to "replace it?" is yes, as the user gives it.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        dialog->selectFile(QFileInfo(path).fileName());
        // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

QString freshFolder(const QString& name)
{
    // One counter serves all names: "a" then "b" give a-1 and b-2. A later process starts at 1
    // again, so leftovers are removed first.
    static int made = 0;
    const QString path = ovtest::tempDir() + "/" + name + "-" + QString::number(++made);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void cancelFile()
{
    onNextDialog<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
}

ProgramWindows::ProgramWindows()
{
    startup::makeWorkTree();
    mFrame = std::make_unique<OrbWindow>();
    appwindows::setFrame(mFrame.get());
    mMain = new MainWindow;
    mFrame->setCentralWidget(mMain);
    mFrame->setWindowTitle(QStringLiteral("<i>") + mMain->windowTitle() + QStringLiteral(" </i>"));
    mFrame->resize(1280, 800);
    mFrame->show();
    mErrorWatch.setInterval(5);
    QObject::connect(&mErrorWatch, &QTimer::timeout, &mErrorWatch, [this] {
        if (auto* e = qobject_cast<ErrorBrowser*>(QApplication::activeModalWidget())) {
            errors << e->text();
            e->accept();
        }
    });
    mErrorWatch.start();
}

ProgramWindows::~ProgramWindows()
{
    closeMain();
    mFrame.reset();
    appwindows::setFrame(nullptr);
}

void ProgramWindows::closeMain()
{
    // Deleting a child widget takes it out of its parent, so the frame does not delete it again.
    // The null pointer lets the destructor call this a second time.
    delete mMain;
    mMain = nullptr;
}

void PagesNet::SetUp()
{
    ParkingNet::SetUp();
    startSecond();
}

bool PagesNet::waitUntil(const std::function<bool()>& ready)
{
    // An unset, non-numeric, zero or negative value falls back to kPatienceMs; 3000 waits up to
    // three seconds.
    return QTest::qWaitFor(ready, qEnvironmentVariableIntValue("KARN_TEST_PATIENCE_MS") > 0
                                      ? qEnvironmentVariableIntValue("KARN_TEST_PATIENCE_MS")
                                      : ovtest::kPatienceMs);
}

QString PagesNet::screenshot(QWidget* widget, const QString& name)
{
    return saveScreenshot(widget, name);
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(OV_TEST_BIN_DIR) + "/../screenshots";
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    widget->grab().save(path);
    return path;
}
