// vrctoavi as a user runs it: the options window and the compressor dialog driven by keys, the
// AVI beside the archive as ffprobe reads it, the cancels that write nothing, and its names.
#include "apps/export/vrctoavi/aviapp.h"
#include "apps/export/vrctoavi/aviconversion.h"
#include "apps/export/vrctoavi/avirun.h"
#include "apps/export/vrctoavi/winmain.h"
#include "platform/avifile/avicompressdialog.h"
#include "settings/inifile/inifile.h"
#include "tests/apps/export/gpsfixture.h"
#include "tests/apps/export/toolscript.h"
#include "tests/platform/avifile/avipeer.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace vrcexport;

namespace {

using exporttest::cUserScript;
using exporttest::saveShot;

// Returns null until the window is visible, which lets a step report "not yet" and be tried again
// at the next timer tick.
CWinMain* optionsWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = w->findChild<CWinMain*>(); m && m->isVisible())
            return m;
    }
    return nullptr;
}

// Sends keys to the focused widget of the options window once it is up.
cUserScript::TStep inOptions(const std::function<void(CWinMain*)>& keys, const char* shot = nullptr)
{
    // The step copies keys and shot, since it runs long after this function has returned. Whatever
    // keys itself captured by reference must outlive the script.
    return [=] {
        CWinMain* w = optionsWindow();
        if (!w)
            return false;
        // The focused widget is looked up through the active window, so the window is activated
        // before any key is sent.
        QApplication::setActiveWindow(w->window());
        // The picture is taken before the keys, which may close the window.
        if (shot)
            saveShot(w->window(), shot);
        keys(w);
        return true;
    };
}

cUserScript::TStep inCompressor(const std::function<void(QWidget*)>& keys, const char* shot = nullptr)
{
    return [=] {
        // Only the active modal dialog counts, so this step keeps waiting while the options window
        // is still up.
        auto* d = qobject_cast<avifile::cAviCompressDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return false;
        QApplication::setActiveWindow(d);
        if (shot)
            saveShot(d, shot);
        keys(QApplication::focusWidget() ? QApplication::focusWidget() : d);
        return true;
    };
}

void key(CWinMain* w, Qt::Key k)
{
    // The focus is looked up again for each key. After Down has moved it to another button, the
    // next key goes to that button.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, k);
}

class VrcToAviProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter gives each test its own folder, so files left by one test cannot appear in
        // another's listing.
        static int n = 0;
        mRoot = ovtest::tempDir() + QStringLiteral("/vrctoavi%1").arg(++n);
        ASSERT_TRUE(exporttest::useToolFolders(mRoot));
        mArchive = mRoot + "/fragment.vrc3";
        // Three seconds at 25 pictures a second give the 75 pictures expected below. Channels 0
        // and 2 carry video and channel 1 does not exist, which is why its button is expected to
        // be disabled.
        ASSERT_TRUE(QFile::copy(gpsfixture::archive({"--video", "0:mjpeg:352x288:25", "--video",
                                                     "2:mpeg4:352x288:25", "--sound", "16:ima:8000",
                                                     "--text", "128:Speed %1", "--duration", "3000"}),
                                mArchive));
    }
    // Takes the settings away from this test's folder, so later tests in the same process do not
    // go on using it.
    void TearDown() override { CIniFile::UseFolders({}, {}); }

    // Lists files only, so the program and user settings folders below the root do not disturb the
    // comparisons.
    QStringList filesInRoot() const { return QDir(mRoot).entryList(QDir::Files); }

    QString mRoot;
    QString mArchive;
};

} // namespace

// Camera 1 and sound 1 chosen with the keys, Enter, then MJPEG in the compressor dialog.
TEST_F(VrcToAviProgram, KeysThroughBothWindowsWriteTheAviBesideTheArchive)
{
    // Each flag starts at the value that fails its check, so a step that never ran cannot pass for
    // a good result.
    bool cameraChecked = false, allEnabled = false, camera2Enabled = true;
    // The script must exist before the converter is called: that call returns only when the run is
    // over, and the steps run from its event loops.
    cUserScript script({
        inOptions(
            [&](CWinMain* w) {
                cameraChecked = w->cameraButton(0)->isChecked();
                allEnabled = w->findChild<QRadioButton*>("rbAll")->isEnabled();
                camera2Enabled = w->cameraButton(1)->isEnabled();
                // Starting from the "no sound" button makes the result of one Down key certain,
                // whatever was selected before.
                w->findChild<QRadioButton*>("rbSndNo")->setFocus();
                key(w, Qt::Key_Down); // "Sound 1"
                key(w, Qt::Key_Return);
            },
            "vrctoavi-options.png"),
        inCompressor(
            [](QWidget* focus) {
                QTest::keyClick(focus, Qt::Key_Down); // MJPEG
                QTest::keyClick(focus, Qt::Key_Return);
            },
            "vrctoavi-compressor.png"),
    });
    EXPECT_EQ(runAviConverter({"vrctoavi", mArchive, mRoot + "/fragment.avi"}), ExitConverted);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(cameraChecked);
    EXPECT_TRUE(allEnabled);
    EXPECT_FALSE(camera2Enabled);
    const QString out = mRoot + "/fragment.avi";
    const auto s = avipeer::streams(out);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0]["codec_name"].toString(), "mjpeg");
    EXPECT_EQ(s[0]["width"].toInt(), 352);
    EXPECT_EQ(s[0]["time_base"].toString(), "1/25");
    // The 8000 Hz IMA sound is expected as 16-bit PCM at 11025 Hz, so the converter has to decode
    // and resample it.
    EXPECT_EQ(s[1]["codec_name"].toString(), "pcm_s16le");
    EXPECT_EQ(s[1]["sample_rate"].toString(), "11025");
    EXPECT_EQ(s[2]["codec_type"].toString(), "subtitle");
    EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
    EXPECT_EQ(avipeer::decodedFrames(out), 75);
    const auto sound = ovtest::run("ffmpeg", {"-nostdin", "-v", "error", "-i", out, "-map", "0:a", "-f", "s16le", "-"});
    // Two bytes a sample give about 33075 samples for three seconds. The tolerance of 0.15 s is
    // roughly 1654 samples.
    EXPECT_NEAR(double(sound.out.size()) / 2, 3 * 11025, 11025 * 0.15) << "three seconds of 8000 Hz sound";
}

TEST_F(VrcToAviProgram, CancelInEitherWindowWritesNothing)
{
    // Taken before either run, so a partly written or empty AVI would show up as an extra name.
    const QStringList before = filesInRoot();
    {
        // Each script lives in its own block, so its timer is gone before the next run starts.
        cUserScript script({inOptions([](CWinMain* w) { key(w, Qt::Key_Escape); })});
        EXPECT_EQ(runAviConverter({"vrctoavi", mArchive}), ExitCancelled);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(filesInRoot(), before);
    {
        // Enter accepts the options as they stand, so this run gets as far as the compressor
        // dialog before it is cancelled.
        cUserScript script({inOptions([](CWinMain* w) { key(w, Qt::Key_Return); }),
                           inCompressor([](QWidget* focus) { QTest::keyClick(focus, Qt::Key_Escape); })});
        EXPECT_EQ(runAviConverter({"vrctoavi", mArchive}), ExitCancelled);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(filesInRoot(), before);
}

// "All" with cameras 0 and 2 gives the mosaic, camera 1's place on the left below camera 0.
TEST_F(VrcToAviProgram, AllCamerasMakeTheMosaic)
{
    TAviRun run;
    run.cameras = {0, 2};
    run.sound = 0;
    const QString out = mRoot + "/mosaic.avi";
    {
        // The conversion ends with this block, before ffprobe opens the file.
        cAviConversion conversion(run);
        // The chooser replaces the dialog: it accepts and leaves the options untouched, which
        // gives the uncompressed bgra stream checked below.
        conversion.saver().setChooser([](avifile::TAviCompressOptions&) { return true; });
        conversion.create(out);
        EXPECT_TRUE(conversion.read(mArchive));
    }
    const auto s = avipeer::streams(out);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0]["codec_name"].toString(), "rawvideo");
    EXPECT_EQ(s[0]["pix_fmt"].toString(), "bgra");
    EXPECT_EQ(s[0]["width"].toInt(), 1408);
    EXPECT_EQ(s[0]["height"].toInt(), 1152);
    const QByteArray rgb = avipeer::firstPictureRgb(out);
    // Three bytes a pixel. The size is asserted first because lit() reads from the buffer without
    // a bounds check.
    ASSERT_EQ(rgb.size(), 1408 * 1152 * 3);
    auto lit = [&](int x, int y) {
        const char* p = rgb.constData() + (qsizetype(y) * 1408 + x) * 3;
        // The casts matter where char is signed: bytes above 127 would count as negative and a
        // bright pixel could sum to zero or less.
        return uint8_t(p[0]) + uint8_t(p[1]) + uint8_t(p[2]) > 0;
    };
    EXPECT_TRUE(lit(350, 300)) << "camera 1 top left";
    EXPECT_FALSE(lit(1000, 300)) << "the right half stays black";
    EXPECT_FALSE(lit(1000, 900));
    EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
    // Two cameras with 75 pictures each would give 150 if every incoming picture wrote one of its
    // own.
    EXPECT_EQ(avipeer::packetPts(out, "v:0").size(), 75) << "one picture a slot, the second camera's time skipped";
}

// The archive a fragment saver passes, an output that would overwrite the input, and no input.
TEST_F(VrcToAviProgram, OutputNamesAndRefusals)
{
    const struct
    {
        const char* input;
        const char* output;
    } names[] = {{"/x/a.b.vrc3", "/x/a.b.avi"}, {"/x/a", "/x/a"}, {"/x/a.avi", "/x/a.avi"}};
    for (const auto& n : names)
        EXPECT_EQ(TAviRun::outputFor(n.input), n.output);

    TAviRun run;
    const QString second = mRoot + "/second.vrc3";
    QFile::copy(mArchive, second);
    // Options and files that do not exist are dropped, and the remaining inputs keep their order.
    run.readArguments({"vrctoavi", "-x", "/q", mRoot + "/missing.vrc3", mArchive, second});
    EXPECT_EQ(run.inputs, QStringList({mArchive, second}));

    const QString avi = mRoot + "/already.avi";
    // An archive under an .avi name: with no output given, the derived name is the input itself,
    // and the run must refuse it.
    QFile::copy(mArchive, avi);
    // The error box is modal and holds up the converter, so a step has to close it or the call
    // below would not return.
    cUserScript script({[] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return false;
        saveShot(w, "vrctoavi-same-output.png");
        QTest::keyClick(w, Qt::Key_Escape);
        return true;
    }});
    EXPECT_EQ(runAviConverter({"vrctoavi", avi}), ExitFailed);
    EXPECT_TRUE(script.finished()) << "the error box was shown";
    // Opening the file for writing would have truncated it, so an equal size shows that the
    // refusal came first.
    EXPECT_EQ(QFile(avi).size(), QFile(mArchive).size()) << "the input is untouched";
}

// An archive that cannot be read gives an AVI with its streams, an error and a failing exit.
TEST_F(VrcToAviProgram, AnUnreadableInputFails)
{
    TAviRun run;
    run.cameras = {0};
    const QString out = mRoot + "/unreadable.avi";
    cAviConversion conversion(run);
    conversion.saver().setChooser([](avifile::TAviCompressOptions&) { return true; });
    // The output is created before the input is read, so the file already exists when read()
    // throws.
    conversion.create(out);
    EXPECT_THROW(conversion.read(mRoot + "/gone.vrc3"), QString);
    // Called by hand after the exception, so that the file is completed before its streams are
    // counted.
    conversion.finish();
    EXPECT_EQ(avipeer::streams(out).size(), 3);
}
