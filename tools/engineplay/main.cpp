// engineplay: plays archives through the engine controller as the viewer does, printing every
// picture delivered and the latency of every seek.
#include "tools/engineplay/enginesession.h"
#include "tools/engineplay/playoptions.h"
#include "tools/engineplay/playrun.h"
#include "tools/engineplay/playsource.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// How long pictures are waited for unless ENGINEPLAY_WAIT_MS says otherwise.
constexpr int kDefaultWaitMs = 20000;
constexpr int kMaxWaitMs = 3600000;

int waitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ENGINEPLAY_WAIT_MS", &ok);
    return ok && ms > 0 ? std::min(ms, kMaxWaitMs) : kDefaultWaitMs;
}

// One line on standard error, status 1. The engine may still be busy with a source that never
// answered, so the process ends without tearing it down.
[[noreturn]] void fail(const QString& message, const QString& source)
{
    std::fflush(stdout);
    QString shown = message;
    if (!source.isEmpty())
        shown.replace(source, playsource::Shown(source));
    std::fprintf(stderr, "engineplay: %s\n", shown.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

bool readPassword(QString& argument)
{
    QString password;
    if (qEnvironmentVariableIsSet(playsource::kPasswordVariable)) {
        password = qEnvironmentVariable(playsource::kPasswordVariable);
    } else {
        std::string line;
        if (!std::getline(std::cin, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        password = QString::fromStdString(line);
    }
    argument = playsource::WithPassword(argument, password);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    TPlayOptions options;
    QString error;
    if (!parsePlayOptions(app.arguments(), options, error)) {
        std::fprintf(stderr, "engineplay: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    if (options.help) {
        std::fputs(playHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (playsource::LacksPassword(options.source) && !readPassword(options.source)) {
        std::fprintf(stderr, "engineplay: no password for %s: set %s or give it on standard input\n",
                     options.source.toLocal8Bit().constData(), playsource::kPasswordVariable);
        return 2;
    }
    TPlaySource source;
    if (!TPlaySource::FromArgument(options.source, source, error))
        fail(error, options.source);

    cEngineSession session;
    for (uint32_t channel : options.channels)
        if (!session.AddVideo(source, channel, error))
            fail(error, options.source);
    cPlayRun run(session, options, waitMs(), stdout);
    if (!run.Run(source, error))
        fail(error, options.source);
    std::fflush(stdout);
    return 0;
}
