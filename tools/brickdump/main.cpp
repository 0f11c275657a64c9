// brickdump: a developer's look into the brick plug-ins and into archives played through them.
#include "tools/brickdump/blockline.h"
#include "tools/brickdump/decodeattach.h"
#include "platform/gantry/brickloader.h"
#include "tools/brickdump/netprobe.h"
#include "tools/brickdump/options.h"
#include "tools/brickdump/player.h"
#include "tools/brickdump/pluginreport.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Errors name the source; a recorder's password never reaches the terminal or a log with them.
QString gSource;

// A source that cannot be opened or parsed: one line, status 1. A chain that timed out may still
// be running, so the process ends without tearing it down.
[[noreturn]] void fail(const QString& message, bool timedOut)
{
    // Puts the lines already printed ahead of the error. It is also needed for _Exit below, which
    // need not flush stdio buffers.
    std::fflush(stdout);
    QString shown = message;
    // The source can stand anywhere in the message, so its full text is replaced by the form meant
    // for showing. The test for empty matters: replacing an empty text would insert the new one
    // between all the characters.
    if (!gSource.isEmpty())
        shown.replace(gSource, dumpnet::Shown(gSource));
    std::fprintf(stderr, "brickdump: %s\n", shown.toLocal8Bit().constData());
    std::fflush(stderr);
    if (timedOut)
        std::_Exit(1);
    // The caller's player and output are not destroyed here either, since exit does not unwind the
    // stack, but exit handlers and static destructors do run.
    std::exit(1);
}

// Every kind of source brickdump names (files, folders, disk:, net:) can be played now.
bool supportedSource(const QString&, QString&)
{
    // With this always true, both callers leave the decision, and the error text, to Probe.
    return true;
}

int list(const TDumpOptions& options)
{
    // A null stream: the player needs an output, but listing prints no block lines.
    cLineOutput output(nullptr);
    cDumpPlayer player(output);
    player.SetIdleTimeout(options.timeoutMs);
    TDumpProbe probe;
    QString error;
    if (!supportedSource(options.source, error) || !player.Probe(options.source, probe, error))
        fail(error, player.TimedOut());
    QTextStream out(stdout);
    for (int ch = 0; ch < HDR_T::kStreams; ++ch) {
        const STREAM_T& s = probe.header.streams[size_t(ch)];
        // Type 0 marks an unused stream; play counts channels by the same rule.
        if (s.type == 0)
            continue;
        out << "channel " << ch << " type " << s.type << " codec "
            << (s.codec.isEmpty() ? QStringLiteral("-") : QString::fromUtf8(s.codec)) << " name "
            << QString::fromUtf8(s.name) << "\n";
    }
    if (probe.rangeKnown)
        out << "range " << probe.firstMs << " " << probe.lastMs << "\n";
    return 0;
}

int play(const TDumpOptions& options)
{
    cLineOutput output(stdout);
    cDumpPlayer player(output);
    player.SetIdleTimeout(options.timeoutMs);
    TDumpProbe probe;
    QString error;
    if (!supportedSource(options.source, error) || !player.Probe(options.source, probe, error))
        fail(error, player.TimedOut());

    TDumpPlayRequest request;
    request.source = options.source;
    if (options.channel)
        request.channels.push_back(*options.channel);
    request.fromMs = options.fromMs;
    request.toMs = options.toMs;
    if (!options.esFile.isEmpty()) {
        std::optional<uint32_t> channel = options.channel;
        if (!channel) {
            // Without --channel the archive must have exactly one used stream. One stream on
            // channel 3 gives channel 3 and count 1; two streams give count 2 and end with status
            // 2. An archive with none ends there as well, so `channel` always holds a value below.
            int count = 0;
            for (int ch = 0; ch < HDR_T::kStreams; ++ch)
                if (probe.header.streams[size_t(ch)].type != 0) {
                    channel = uint32_t(ch);
                    ++count;
                }
            if (count != 1) {
                std::fprintf(stderr,
                             "brickdump: --es needs --channel when the archive has several channels\n");
                return 2;
            }
        }
        // Opened before Play, so a path that cannot be written ends the run before any line is
        // printed.
        if (!output.SetElementaryFile(options.esFile, *channel))
            fail(QStringLiteral("%1: cannot be written").arg(options.esFile), false);
    }
    // Has to be set before Play, which runs the chain.
    if (options.decode)
        player.SetAttach(decodeAttach());
    if (!player.Play(request, probe, error))
        fail(error, player.TimedOut());
    // Block cannot return an error, so a failed write to the elementary file shows up only here,
    // after the whole play.
    if (!output.Finish(error))
        fail(error, false);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);

    cDumpCommandLine commandLine;
    TDumpOptions options;
    QString error;
    // A wrong command line gives status 2, with the help on stderr so that stdout stays empty; a
    // source that fails gives status 1.
    if (!commandLine.parse(app.arguments(), options, error)) {
        err << "brickdump: " << error << "\n" << commandLine.helpText();
        return 2;
    }
    // Help needs no source, so it never waits for a password.
    if (options.mode != TDumpOptions::eMode::Help && dumpnet::LacksPassword(options.source)) {
        QString password;
        // A variable that is set wins even if it is empty; standard input is then not read.
        if (qEnvironmentVariableIsSet(dumpnet::kPasswordVariable)) {
            password = qEnvironmentVariable(dumpnet::kPasswordVariable);
        } else {
            std::string line;
            // Fails only when the input ends without a line; an empty line counts as an empty
            // password.
            if (!std::getline(std::cin, line)) {
                err << "brickdump: no password for " << options.source << ": set "
                    << dumpnet::kPasswordVariable << " or give it on standard input\n";
                return 2;
            }
            // getline removes the line feed only, so "abc" sent with a CR LF ending would
            // otherwise keep the carriage return.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            password = QString::fromStdString(line);
        }
        options.source = dumpnet::WithPassword(options.source, password);
    }
    // Taken after the password went in, because fail searches messages for exactly the text the
    // player was given.
    gSource = options.source;
    // Set before any mode runs, since listing plug-ins and playing both depend on the folder.
    if (!options.brickFolder.isEmpty())
        CBrickLoader::SetPluginFolder(options.brickFolder);
    switch (options.mode) {
    case TDumpOptions::eMode::Help: {
        QTextStream out(stdout);
        out << commandLine.helpText();
        return 0;
    }
    case TDumpOptions::eMode::Plugins: {
        QTextStream out(stdout);
        reportPlugins(out);
        return 0;
    }
    case TDumpOptions::eMode::List:
        return list(options);
    case TDumpOptions::eMode::Play:
        return play(options);
    }
    return 0;
}
