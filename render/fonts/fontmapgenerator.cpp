/*
 * Starts one external process per font key, all in parallel, and polls them until their average
 * progress reaches the done value. Each Generator turns the bytes its process writes into a
 * progress figure and counts as done once that is full, the process is gone or it has been silent
 * too long, which is what lets the loop end. The average goes to a dialog, if there is a
 * QApplication, and to the listener. Nothing is returned about success, so callers must look in
 * the cache.
 */
#include "render/fonts/fontmapgenerator.h"

#include "platform/glyphmill/atlasformat.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressDialog>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kWaitRoundMs = 100;
constexpr int kExitWaitMs = 2000;

// One running generator and the last progress value it reported.
struct Generator
{
    int progress = 0;
    bool finished = false;
    // Declared before the stream, which takes its address: members are built in this order and
    // destroyed in reverse, so the stream never outlives its device.
    QProcess process;
    QDataStream stream{&process};
    QElapsedTimer silence;

    void start(const QString& program, const QStringList& args)
    {
        stream.setByteOrder(QDataStream::BigEndian);
        // Error text bypasses the pipe, so standard output carries nothing but progress values.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, args, QIODevice::ReadWrite);
        silence.start();
    }

    void poll(int stallMs)
    {
        if (finished)
            return;
        // Only whole values are taken; a part of one waits for the rest.
        while (process.bytesAvailable() >= glyphatlas::kProgressValueBytes) {
            qint32 value = 0;
            stream >> value;
            // A value out of range cannot push the average past the done value or below 0.
            progress = std::clamp(int(value), 0, glyphatlas::kProgressDone);
            silence.restart();
        }
        if (progress >= glyphatlas::kProgressDone) {
            finished = true;
        } else if (process.state() == QProcess::NotRunning) {
            // Failed to start or ended early: nothing more will come.
            finished = true;
            // Counted as done although it may have made nothing; otherwise the average would never
            // get there.
            progress = glyphatlas::kProgressDone;
        } else if (silence.hasExpired(stallMs)) {
            process.kill();
            process.waitForFinished(1000);
            finished = true;
            progress = glyphatlas::kProgressDone;
        }
    }
};

std::unique_ptr<QProgressDialog> makeDialog()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    QWidget* window = QApplication::activeWindow() ? QApplication::activeWindow()->window() : nullptr;
    if (!window && !QApplication::topLevelWidgets().isEmpty())
        window = QApplication::topLevelWidgets().first();
    // No parent is given because the unique_ptr owns the dialog; a parent would delete it too.
    auto dialog = std::make_unique<QProgressDialog>(
        QObject::tr("Fonts creation on the first run. Please be patient."), QString(), 0, 100, nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    if (window) {
        // Centred over the window where it stands on the screen.
        QRect g = dialog->geometry();
        g.moveCenter(window->mapToGlobal(window->rect().center()));
        dialog->setGeometry(g);
    }
    dialog->show();
    return dialog;
}

} // namespace

cFontMapGenerator::cFontMapGenerator(const QString& program, const QString& folder)
    : mProgram(program), mFolder(folder)
{
}

QString cFontMapGenerator::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/glyphmill");
}

void cFontMapGenerator::run(const QList<cFontInfo>& keys)
{
    if (keys.isEmpty())
        return;
    QDir().mkpath(mFolder);
    std::vector<std::unique_ptr<Generator>> generators;
    for (const cFontInfo& key : keys) {
        generators.push_back(std::make_unique<Generator>());
        generators.back()->start(mProgram, {key.text, mFolder});
    }
    std::unique_ptr<QProgressDialog> dialog = makeDialog();
    mShown.clear();
    for (;;) {
        int sum = 0;
        for (const auto& g : generators) {
            g->poll(mStallMs);
            sum += g->progress;
        }
        // Integer division rounds down, so the done value is reached only when every generator is
        // there: with 100 as done, 100, 100 and 99 give 99 and the loop goes on.
        const int mean = sum / int(generators.size());
        if (mShown.isEmpty() || mShown.last() != mean) {
            mShown.append(mean);
            if (mListener)
                mListener(mean);
        }
        if (dialog)
            dialog->setValue(mean);
        if (mean >= glyphatlas::kProgressDone)
            break;
        // QProcess takes in output and notices exits through the event loop, so without this poll
        // would see no new bytes; it also lets the dialog repaint.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kWaitRoundMs);
    }
    // A generator that reported done is only exiting; one that stalled was killed. Destroying the
    // rest ends them.
    for (const auto& g : generators)
        g->process.waitForFinished(kExitWaitMs);
    while (!generators.empty())
        generators.pop_back();
    if (dialog) {
        dialog->setValue(glyphatlas::kProgressDone);
        dialog->close();
    }
}
