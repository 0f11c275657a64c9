// fake-recorder: a simulated networked recorder that serves archive files over the recorder
// protocol, with fault switches for tests. See README.md for what it answers.
#include "tools/fake-recorder/fakerecorder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

namespace {

const char* kDescription =
    R"(A simulated networked recorder. It serves the given archive files (numbered 1, 2, ...
in the order given) over the recorder protocol: service 1 live stream with PTZ commands,
2 archive data and previews, 3 events and activity. Once listening it prints
"listening on ADDRESS:PORT" on its standard output. See tools/fake-recorder/README.md.)";

// An absent option leaves `out` alone, so the default already stored in it stands. A bad value
// such as "--slow 2s" fills `error` and returns false; `out` has then been overwritten with
// toInt's 0 and must not be used.
bool number(const QCommandLineParser& p, const QString& name, int& out, QString& error)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    out = p.value(name).toInt(&ok);
    if (!ok)
        error = QStringLiteral("--%1: not a number: %2").arg(name, p.value(name));
    return ok;
}

} // namespace

// Parses and checks the command line, starts the recorder, and only then announces the address.
// Returns 2 for a command line it cannot use and 1 when the recorder does not start, so a calling
// script can tell them apart; otherwise the result is the event loop's.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake-recorder"));
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });

    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kDescription));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("ARCHIVE"), QStringLiteral("archive files to serve"),
                            "ARCHIVE...");
    // An entry with a third string takes a value; an entry without one is a plain switch, read
    // with isSet alone. The defaults told in the help texts are set elsewhere, in TRecorderFaults,
    // the configuration and below, and have to be kept in step by hand.
    p.addOptions({
        {"listen", "Address to listen on (default 127.0.0.2; 127.0.0.1:5049 is the discovery service's).",
         "ADDRESS"},
        {"port", "Port (default 5049; 0: any free port).", "PORT"},
        {"login", "Login accepted (default admin).", "NAME"},
        {"password", "Password accepted (default admin); compared as its MD5 digest.", "TEXT"},
        {"digest", "Password digest accepted, 32 lower-case hexadecimal digits.", "HEX"},
        {"any-login", "Accept every login."},
        {"refuse-login", "Fault: refuse the next N logins (-1: all).", "N"},
        {"garble-login", "Fault: answer the next N logins with an HTTP error line instead (-1: all).", "N"},
        {"slow", "Fault: wait MS before every answer.", "MS"},
        {"stall-answer", "Fault: the next N archive answers stop part-way; the connection stays open.", "N"},
        {"close-answer", "Fault: the next N archive answers stop part-way and the connection closes.", "N"},
        {"cut-at", "Bytes of a stalled or closed answer that go out (default: half of it).", "BYTES"},
        {"endless-answer",
         "Fault: the next N archive answers never end: 1,000-byte text records of channel 128 follow.", "N"},
        {"flood-not-ready",
         "Fault: after a \"not ready\" indexing state (see --indexed), bytes nobody asked for, for ever."},
        {"split", "Fault: every write goes out in pieces of at most BYTES bytes.", "BYTES"},
        {"indexed", "Percent of the archive indexed, the indexing-state answer (default 100).", "PERCENT"},
        {"live-pace", "Milliseconds between live chunks (default 3000; 0: as fast as read).", "MS"},
        {"verbose", "Print every command and note on the standard error."},
    });
    // Prints the help or an error and exits by itself on --help or an unknown option, so the code
    // below sees known options only.
    p.process(app);

    QTextStream err(stderr);
    cFakeRecorder::TConfig config;
    QString error;
    int port = 5049;
    // A reference into the configuration: what is parsed into it reaches the recorder through
    // start() with no further copying.
    TRecorderFaults& f = config.faults;
    // The chain stops at the first option that is not a number, so `error` names that one.
    if (!number(p, "port", port, error) || !number(p, "refuse-login", f.refuseLogins, error) ||
        !number(p, "garble-login", f.garbleLogins, error) ||
        !number(p, "slow", f.slowMs, error) || !number(p, "stall-answer", f.stallAnswers, error) ||
        !number(p, "close-answer", f.closeAnswers, error) || !number(p, "cut-at", f.cutAt, error) ||
        !number(p, "endless-answer", f.endlessAnswers, error) ||
        !number(p, "split", f.splitBytes, error) || !number(p, "indexed", f.indexedPercent, error) ||
        !number(p, "live-pace", f.livePaceMs, error)) {
        err << "fake-recorder: " << error << "\n";
        return 2;
    }
    // Checked while still an int: narrowed to quint16 first, 70000 would quietly become 4464.
    if (port < 0 || port > 65535) {
        err << "fake-recorder: --port out of range\n";
        return 2;
    }
    // The archive's answers take the first and last file without a check, so at least one has to
    // be given.
    if (p.positionalArguments().isEmpty()) {
        err << "fake-recorder: no archive given; see --help\n";
        return 2;
    }
    config.port = quint16(port);
    // setAddress parses a literal address and looks up no host name. Without --listen the
    // configuration's own default address stays.
    if (p.isSet("listen") && !config.address.setAddress(p.value("listen"))) {
        err << "fake-recorder: not an address: " << p.value("listen") << "\n";
        return 2;
    }
    config.archives = p.positionalArguments();
    if (p.isSet("login"))
        config.login = p.value("login");
    // A given digest wins over a given password. It is lowered because the digits are expected in
    // lower case, so "AB12" and "ab12" count as the same.
    config.digest = p.isSet("digest")
                        ? p.value("digest").toLower()
                        : passwordDigest(p.isSet("password") ? p.value("password") : QStringLiteral("admin"));
    config.anyLogin = p.isSet("any-login");
    config.verbose = p.isSet("verbose");
    f.floodNotReady = p.isSet("flood-not-ready");

    cFakeRecorder recorder;
    if (!recorder.start(config, error)) {
        err << "fake-recorder: " << error << "\n";
        return 1;
    }
    QTextStream out(stdout);
    // The port is asked of the recorder because --port 0 lets the system choose one. Qt::endl also
    // flushes: a program waiting for this line on a pipe would otherwise not see it while the
    // event loop runs.
    out << "listening on " << config.address.toString() << ":" << recorder.port() << Qt::endl;
    return app.exec();
}
