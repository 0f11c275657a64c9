// vrcgps as a user runs it: the window, the form chosen with the keys, the save dialog, the file;
// and its command line and output names.
#include "apps/export/vrcgps/gpsapp.h"
#include "apps/export/vrcgps/gpsexport.h"
#include "apps/export/vrcgps/gpsrun.h"
#include "apps/export/vrcgps/winmain.h"
#include "tests/apps/export/gpsfixture.h"
#include "tests/apps/export/toolscript.h"
#include "settings/inifile/inifile.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using exporttest::cUserScript;
using exporttest::saveShot;

// Finds the first visible top-level widget that is a T, or that has a visible T as its first
// matching descendant. The second way is needed when the wanted widget sits inside another window.
// Returns null when there is none, which the script steps answer with false.
template <class T> T* visibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto* t = qobject_cast<T*>(w))
            return t;
        if (auto* t = w->findChild<T*>(); t && t->isVisible())
            return t;
    }
    return nullptr;
}

class VrcgpsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter gives each test its own folder, so settings and output files of one test
        // can't reach the next.
        static int n = 0;
        mRoot = ovtest::tempDir() + QStringLiteral("/vrcgps%1").arg(++n);
        ASSERT_TRUE(exporttest::useToolFolders(mRoot));
        mArchive = mRoot + "/trip.vrc3";
        // The archive lasts 6000 ms, from which the number of track points is derived further
        // down. It is copied into the test's folder so that the name proposed for saving comes
        // from "trip.vrc3".
        ASSERT_TRUE(
            QFile::copy(gpsfixture::archive({"--gps", "--name", "Car, 12", "--duration", "6000"}), mArchive));
    }
    // Googletest calls this after a failed test too, also when SetUp stopped at one of its fatal
    // checks.
    void TearDown() override { CIniFile::UseFolders({}, {}); }

    // Opens the settings file in the test's user folder, where the tool keeps its window state.
    // QSettings can't be copied; returning it works because the object is built directly in the
    // caller.
    QSettings userSettings() const
    {
        return QSettings(mRoot + "/user/Ostrovid/settings.ini", QSettings::IniFormat);
    }

    QString mRoot;
    QString mArchive;
};

// Chooses the form with the arrow keys, accepts with Enter and types the name into the save dialog.
TEST_F(VrcgpsWindow, ArrowKeysEnterAndATypedNameWriteTheFile)
{
    const QString out = mRoot + "/typed.gpx";
    QString proposed;
    // The steps are set up before the exporter is started, because runGpsExporter() returns only
    // when the user is done with its windows. Each step returns false while its window isn't there
    // yet.
    cUserScript script({
        [] {
            CWinMain* w = visibleTopLevel<CWinMain>();
            if (!w)
                return false;
            saveShot(w->window(), "vrcgps-window.png");
            QApplication::setActiveWindow(w->window());
            w->formatButton(0)->setFocus();
            // Without an active window there is no focus widget, and sending a key to null would
            // crash.
            if (!QApplication::focusWidget())
                return false;
            // From button 0 the keys go to 1, to 2 and back to 1. The focus moves with the choice,
            // so the focus widget is asked for again before each key.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // to GPX
            EXPECT_TRUE(w->formatButton(1)->isChecked());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return true;
        },
        [&] {
            QFileDialog* d = visibleTopLevel<QFileDialog>();
            if (!d)
                return false;
            // "fileNameEdit" is the object name inside Qt's own file dialog. A native system
            // dialog has no such child, and this step would then never succeed.
            auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
            if (!edit)
                return false;
            QApplication::setActiveWindow(d);
            edit->setFocus();
            // Read before typing, as the next keys overwrite the proposal.
            proposed = edit ? edit->text() : QString();
            saveShot(d, "vrcgps-save.png");
            // Selects the proposed name, so that the typed path replaces it and isn't added to it.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, out);
            QTest::keyClick(edit, Qt::Key_Return);
            return true;
        },
    });
    // The words besides the archive don't disturb the run: the proposed name still comes from
    // trip.vrc3.
    EXPECT_EQ(runGpsExporter({"vrcgps", "-x", mArchive, mRoot + "/program/settings.ini"}), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(proposed, "trip.gpx");
    const QByteArray gpx = gpsfixture::fileBytes(out);
    EXPECT_TRUE(gpx.startsWith("<?xml")) << gpx.left(200).constData();
    // The file ends its lines with CR LF.
    EXPECT_TRUE(gpx.endsWith("</gpx>\r\n"));
    EXPECT_EQ(gpx.count("<trkpt"), 2 * 6); // two points for each second
    EXPECT_EQ(userSettings().value("vrcgps.session/fullscreen").toString(), "false");
    EXPECT_TRUE(userSettings().contains("vrcgps.session/winLeft"));
}

TEST_F(VrcgpsWindow, CancelWritesOnlyTheWindowState)
{
    {
        // The inner block matters: QSettings writes its pending values when it is destroyed, so
        // they are in the file before the tool starts.
        QSettings s = userSettings();
        s.setValue("vrcgps.session/winLeft", 33);
        s.setValue("vrcgps.session/winTop", 44);
        s.setValue("vrcgps.session/winWidth", 500);
        s.setValue("vrcgps.session/winHeight", 230);
    }
    QRect shown;
    cUserScript script({[&] {
        CWinMain* w = visibleTopLevel<CWinMain>();
        if (!w)
            return false;
        // Taken while the window is open, since it can no longer be asked once the run has
        // returned.
        shown = w->window()->geometry();
        auto* box = w->findChild<QDialogButtonBox*>("buttonBox");
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        return true;
    }});
    // Lists the files directly in the test's folder. The settings file lies in a subfolder, so
    // saving the window state doesn't alter this list, but an export beside the archive would.
    const QStringList before = QDir(mRoot).entryList(QDir::Files);
    // Cancelling isn't an error: the exit code is 0 as after an export.
    EXPECT_EQ(runGpsExporter({"vrcgps", mArchive}), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(shown, QRect(33, 44, 500, 230));
    EXPECT_EQ(QDir(mRoot).entryList(QDir::Files), before);
    QSettings s = userSettings();
    EXPECT_EQ(s.value("vrcgps.session/winLeft").toInt(), 33);
    EXPECT_EQ(s.value("vrcgps.session/winWidth").toInt(), 500);
    EXPECT_EQ(s.value("vrcgps.session/fullscreen").toString(), "false");
}

// A position saved on a screen that is gone is brought back onto the screen.
TEST_F(VrcgpsWindow, AnUnreachablePositionIsMovedOntoTheScreen)
{
    {
        // Width and height are left unset, so the window opens with its own size and the position
        // alone has to be corrected.
        QSettings s = userSettings();
        s.setValue("vrcgps.session/winLeft", -5000);
        s.setValue("vrcgps.session/winTop", 9000);
    }
    QRect shown;
    cUserScript script({[&] {
        CWinMain* w = visibleTopLevel<CWinMain>();
        if (!w)
            return false;
        shown = w->window()->geometry();
        QTest::keyClick(w, Qt::Key_Escape);
        return true;
    }});
    EXPECT_EQ(runGpsExporter({"vrcgps", mArchive}), 0);
    // Fatal, because a step that never ran would leave a null rectangle whose corner is 0,0, and
    // that point could well pass the check below.
    ASSERT_TRUE(script.finished());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Checks the top left corner; the rest of the window may reach beyond the screen.
    EXPECT_TRUE(screen.contains(shown.topLeft())) << shown.x() << "," << shown.y();
}

TEST(VrcgpsCommandLine, OptionsInputsAndOutputNames)
{
    const QString existing = ovtest::tempDir() + "/-x";
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(existing).open(QIODevice::WriteOnly);
    const QString a = ovtest::tempDir() + "/first.vrc3";
    QFile(a).open(QIODevice::WriteOnly);
    TGpsRun run;
    // Relative words are looked up from here, so "-x" does name an existing file. It is still
    // expected among the options.
    QDir::setCurrent(ovtest::tempDir());
    // The first word is the program and is skipped. The archive given twice stays twice,
    // "missing.vrc3" turns up in neither list, and the name ending in "vrc32" goes to the options.
    run.readArguments({"vrcgps", "-x", "/opt", "missing.vrc3", a, a + "2", a});
    // "/" words that name no file are switches here too.
    EXPECT_EQ(run.options.join('|').toStdString(),
              QStringList({"-x", "/opt", a + "2"}).join('|').toStdString());
    EXPECT_EQ(run.inputs.join('|').toStdString(), QStringList({a, a}).join('|').toStdString());

    // The last row covers an empty filter, which gives an empty extension.
    const struct
    {
        QString filter;
        QString extension;
    } filters[] = {
        {gpsfilters::raw(), ".txt"}, {gpsfilters::gpx(), ".gpx"}, {gpsfilters::plt(), ".plt"},
        {gpsfilters::kml(), ".kml"}, {QString(), QString()},
    };
    for (const auto& f : filters)
        EXPECT_EQ(filterExtension(f.filter), f.extension) << f.filter.toStdString();
    // The extension is looked for in the file name alone, so the dot in the folder "b.c" is left
    // in place. A name without an extension stays as it is, even when one is passed.
    EXPECT_EQ(proposedOutput("/a/b.c/trip.vrc3", ".gpx"), "/a/b.c/trip.gpx");
    EXPECT_EQ(proposedOutput("/a/b.c/trip.vrc3", ""), "/a/b.c/trip");
    EXPECT_EQ(proposedOutput("/a/b.c/trip", ".gpx"), "/a/b.c/trip");
}

} // namespace
