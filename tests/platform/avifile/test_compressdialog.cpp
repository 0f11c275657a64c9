// The compressor dialog driven by its keys, as a user picks a compressor.
#include "platform/avifile/avicompressdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QTimer>

using namespace avifile;

namespace {

// Runs `keys` on the dialog once it is shown, then returns what choose() gave.
bool chooseWithKeys(TAviCompressOptions& options, const std::function<void(QWidget*)>& keys)
{
    // choose() blocks until the dialog closes, so the keys have to come from a timer that fires
    // inside the dialog's own event loop.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks that come before the dialog is up do nothing, and the next one tries again.
        auto* d = qobject_cast<cAviCompressDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        // Stopped before anything else, so that a later tick cannot send the keys a second time.
        timer.stop();
        // Key focus is looked up through the application, which needs an active window.
        QApplication::setActiveWindow(d);
        const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(folder);
        d->grab().save(folder + "/avi-compress-dialog.png");
        keys(QApplication::focusWidget() ? QApplication::focusWidget() : d);
    });
    timer.start(10);
    return cAviCompressDialog::choose(nullptr, options);
}

} // namespace

TEST(AviCompressDialog, ArrowKeysChooseTheCompressorAndEnterAccepts)
{
    const struct
    {
        int downs;
        eAviCodec codec;
    } cases[] = {{0, eAviCodec::FullFrames}, {1, eAviCodec::Mjpeg}, {2, eAviCodec::Mpeg4Part2}};
    for (const auto& c : cases) {
        TAviCompressOptions o;
        o.keyFrameEvery = 7;
        const bool accepted = chooseWithKeys(o, [&](QWidget* focus) {
            // The highlight starts on the codec in the options, here the default, so no Down at
            // all must accept FullFrames.
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(focus, Qt::Key_Down);
            QTest::keyClick(focus, Qt::Key_Return);
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(o.codec, c.codec);
        EXPECT_EQ(o.keyFrameEvery, 7);
    }
}

TEST(AviCompressDialog, EscapeCancelsAndKeepsTheOptions)
{
    TAviCompressOptions o;
    o.codec = eAviCodec::Mjpeg;
    const bool accepted = chooseWithKeys(o, [](QWidget* focus) {
        // Moves the choice off Mjpeg first, so that Escape has a change to discard.
        QTest::keyClick(focus, Qt::Key_Down);
        QTest::keyClick(focus, Qt::Key_Escape);
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(o.codec, eAviCodec::Mjpeg);
}
