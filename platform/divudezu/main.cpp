// divudezu: the local discovery service. Serves the recorders it knows on 127.0.0.1:5049.
#include "platform/divudezu/service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

// The environment variable changes only the default, so --port still wins. When it is unset, not a
// number, 0 or above 65535, the result is 5049.
quint16 defaultPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("OSTROVID_DISCOVERY_PORT").toUInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : quint16(5049);
}

// Zero, negative and non-numeric values silently give the fallback: with a fallback of 5000, "0"
// and "abc" both return 5000.
int positive(const QCommandLineParser& parser, const QCommandLineOption& option, int fallback)
{
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

// Reads the options, starts the service and runs the event loop. The exit code is 2 for a bad
// port, 1 when the service fails to start and 0 when another instance already serves; otherwise it
// is what the event loop returns.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("divudezu"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local discovery service for recorders."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP and UDP port on 127.0.0.1."),
                                        QStringLiteral("port"), QString::number(defaultPort()));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Host list file."),
                                        QStringLiteral("file"));
    const QCommandLineOption intervalOption(QStringLiteral("probe-interval"),
                                            QStringLiteral("Milliseconds between probes of a host."),
                                            QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption timeoutOption(QStringLiteral("probe-timeout"),
                                           QStringLiteral("Milliseconds a probe waits for the login answer."),
                                           QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption loginOption(QStringLiteral("probe-login"),
                                         QStringLiteral("Login name the probes send (empty password)."),
                                         QStringLiteral("name"), QStringLiteral("guest"));
    const QCommandLineOption exitOption(QStringLiteral("exit-after"),
                                        QStringLiteral("Stop after this many seconds (0: run until killed)."),
                                        QStringLiteral("s"), QStringLiteral("0"));
    parser.addOptions({portOption, listOption, intervalOption, timeoutOption, loginOption, exitOption});
    // For --help or an unknown option this call ends the process itself, so the code below sees
    // only parsed options.
    parser.process(app);

    cDivudezu::Options options;
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The default is already in range, so only a value given with --port can fail here; it is
    // refused, not replaced as the environment's is.
    if (!portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "divudezu: bad port\n");
        return 2;
    }
    options.port = quint16(port);
    // The generic location does not include the application's name, so the directory is added
    // here.
    options.listFile = parser.isSet(listOption)
                           ? parser.value(listOption)
                           : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/divudezu/divudezu.hosts");
    // The fallbacks repeat the option defaults declared above; change both together.
    options.probeIntervalMs = positive(parser, intervalOption, 5000);
    options.probeTimeoutMs = positive(parser, timeoutOption, 3000);
    options.probeLogin = parser.value(loginOption).toUtf8();

    // Built after the application object, and so destroyed before it.
    cDivudezu service(options);
    QString error;
    switch (service.start(&error)) {
    case cDivudezu::StartResult::Busy:
        return 0; // another instance serves already
    case cDivudezu::StartResult::Failed:
        std::fprintf(stderr, "divudezu: %s\n", qPrintable(error));
        return 1;
    case cDivudezu::StartResult::Started:
        break;
    }
    // With 0 or an unusable value no timer is set and the loop runs on; 30 stops it after 30000
    // ms.
    const int exitAfter = positive(parser, exitOption, 0);
    if (exitAfter > 0)
        QTimer::singleShot(exitAfter * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
