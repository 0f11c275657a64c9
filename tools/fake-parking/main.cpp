// fake-parking: a simulated parking recorder for tests and hand use. See README.md.
#include "tools/fake-parking/fakeparking.h"

#include "apps/parking/records/onlinerecord.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace {

const char* kDescription =
    R"(A simulated parking recorder. The parking port sends a 192-byte record for every pass to
each connection and counts the one-byte commands it receives (0xFF keep-alive, 0xFD open barrier,
0xEF reload access base); the file-transfer port serves GET_IMMEDIATE_FILE and
PUT_IMMEDIATE_FILE of single files (with /etc/streams.ini, the pass photos and the snapshot
/tmp/video0.jpeg); with --udp every record also goes out as a datagram. Once listening it prints
"listening on ADDRESS parking PORT files PORT" on its standard output. Run a second instance on
127.0.0.3 with the same ports for a second device. See tools/fake-parking/README.md.)";

// Reads integer options from a parser it only refers to, so the parser must outlive it. The text
// of a failed conversion stays in error for the caller to print.
struct TNumbers
{
    const QCommandLineParser& p;
    QString error;
    // An option that is not given counts as success and leaves out untouched, so the caller's
    // initial value is the default. If an option is repeated, its last value is used. Text that is
    // no integer makes it return false, and out must not be used then: "--passes=abc" leaves
    // "--passes: not a number: abc" in error.
    bool get(const QString& name, int& out)
    {
        if (!p.isSet(name))
            return true;
        bool ok = false;
        out = p.value(name).toInt(&ok);
        if (!ok)
            error = QStringLiteral("--%1: not a number: %2").arg(name, p.value(name));
        return ok;
    }
};

// Builds the record of pass n, counted from 0, with fields that vary by remainders so that a run
// shows many combinations. Pass 0 has kind 1, is neither listed nor granted, and has the comment
// "{0}Pass 0" and the key CARD0. Pass 8 has kind 1, is listed and granted, and has the comment
// "{1}Pass 8" and no key.
OnLineRecord makePass(const cFakeParking& parking, const QString& number, int n)
{
    OnLineRecord r;
    r.setKind(1 + n % 2);
    r.setNumber(number);
    r.setTime(QDateTime::currentDateTimeUtc());
    r.setInList(n % 3 != 0);
    r.setGranted(n % 3 != 0);
    r.setComment(QStringLiteral("{%1}Pass %2").arg(n % 7).arg(n));
    r.setKey(n % 5 == 0 ? QStringLiteral("CARD%1").arg(n) : QString());
    // Set last, because the path is asked for with the record itself, which must hold its number
    // and time by then.
    r.setPhotoPath(parking.photoPathFor(r));
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake-parking"));
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });

    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kDescription));
    p.addHelpOption();
    p.addOptions({
        {"listen", "Address to listen on (default 127.0.0.2).", "ADDRESS"},
        {"parking-port", "Parking port (default 3333; 0: any free port).", "PORT"},
        {"file-port", "File-transfer port (default 5058; 0: any free port).", "PORT"},
        {"device-id", "Recorder identifier in /etc/streams.ini (default FAKE-PARKING).", "TEXT"},
        {"data-path", "Recorder data path; photos lie in its jpegdata folder (default /mnt/usb).", "PATH"},
        {"file", "Serve a local file under a recorder path (repeatable).", "RECORDERPATH=LOCALFILE"},
        {"pass", "A plate number to report as a pass (repeatable; in order, one per period).", "NUMBER"},
        {"pass-every", "Milliseconds between passes (default 5000).", "MS"},
        {"passes",
         "Passes to report, 0: endless (default: one per --pass; endless without --pass). "
         "Without --pass the numbers are made up.",
         "N"},
        {"photo-delay", "Milliseconds after a pass until its photo can be fetched (default 0).", "MS"},
        {"snapshot-every", "Milliseconds between new snapshots /tmp/video0.jpeg (default 1000; 0: off).",
         "MS"},
        {"udp", "Send every record as a datagram to this address (the display listens on 3333).", "ADDRESS"},
        {"udp-port", "Port of the datagrams (default 3333).", "PORT"},
        {"refuse", "Fault: close the next N parking or file connections at once (-1: all).", "N"},
        {"close-mid-record", "Fault: the next N records are cut and their connections closed.", "N"},
        {"stall-record", "Fault: the next N records are cut; the rest follows --stall-ms later.", "N"},
        {"stall-ms", "Milliseconds a stalled record waits (default 2000).", "MS"},
        {"garbage-record", "Fault: the next N records are noise.", "N"},
        {"odd-datagrams", "Fault: a short and a long datagram go out before the next N records'.", "N"},
        {"error-answer", "Fault: the next N file transfers are answered with an Error line.", "N"},
        {"garbage-answer", "Fault: the next N downloads are answered with a line that is no answer.", "N"},
        {"oversize-answer", "Fault: the next N downloads get 1 MiB without a line end.", "N"},
        {"huge-size", "Fault: the next N downloads announce 1 TiB and fall silent.", "N"},
        {"stall-answer", "Fault: the next N downloads stop part-way; the connection stays open.", "N"},
        {"close-answer", "Fault: the next N transfers stop part-way and the connection closes.", "N"},
        {"cut-at", "Bytes of a cut record or answer that go out (default: half).", "BYTES"},
        {"verbose", "Print every pass, transfer and note on the standard error."},
    });
    // Ends the process itself after --help or an unknown option, so the code below sees only
    // options declared above.
    p.process(app);

    QTextStream err(stderr);
    cFakeParking::TConfig config;
    // Refers into config, so the fault counts parsed below reach start() without another copy.
    TParkingFaults& f = config.faults;
    // These values are the defaults, since TNumbers leaves them alone when an option is missing.
    // The ports are plain ints so that a value such as 70000 can still be recognised as out of
    // range. A passes value of -1 means that the option was not given.
    int parkingPort = 3333, filePort = 5058, every = 5000, passes = -1, photoDelay = 0, snapshots = 1000,
        udpPort = 3333;
    TNumbers n{p, {}};
    // The chain stops at the first option that fails, so n.error names that one. Fault fields keep
    // the defaults of TParkingFaults when their options are missing.
    if (!n.get("parking-port", parkingPort) || !n.get("file-port", filePort) || !n.get("pass-every", every) ||
        !n.get("passes", passes) || !n.get("photo-delay", photoDelay) ||
        !n.get("snapshot-every", snapshots) || !n.get("udp-port", udpPort) ||
        !n.get("refuse", f.refuseConnections) || !n.get("close-mid-record", f.closeMidRecord) ||
        !n.get("stall-record", f.stallRecords) || !n.get("stall-ms", f.stallMs) ||
        !n.get("garbage-record", f.garbageRecords) || !n.get("odd-datagrams", f.oddDatagrams) ||
        !n.get("error-answer", f.errorAnswers) || !n.get("garbage-answer", f.garbageAnswers) ||
        !n.get("oversize-answer", f.oversizeAnswers) || !n.get("huge-size", f.hugeSizeAnswers) ||
        !n.get("stall-answer", f.stallAnswers) || !n.get("close-answer", f.closeAnswers) ||
        !n.get("cut-at", f.cutAt)) {
        err << "fake-parking: " << n.error << "\n";
        return 2;
    }
    // Must come before the casts to quint16, where 65536 would wrap to 0 and silently ask for any
    // free port.
    for (int port : {parkingPort, filePort, udpPort})
        if (port < 0 || port > 65535) {
            err << "fake-parking: port out of range\n";
            return 2;
        }
    // The address is changed only if the option is given. Bad arguments end the program with code
    // 2, a failed start with code 1.
    if (p.isSet("listen") && !config.address.setAddress(p.value("listen"))) {
        err << "fake-parking: not an address: " << p.value("listen") << "\n";
        return 2;
    }
    if (p.isSet("udp") && !config.udpTarget.setAddress(p.value("udp"))) {
        err << "fake-parking: not an address: " << p.value("udp") << "\n";
        return 2;
    }
    config.parkingPort = quint16(parkingPort);
    config.filePort = quint16(filePort);
    config.udpPort = quint16(udpPort);
    config.snapshotEveryMs = snapshots;
    config.verbose = p.isSet("verbose");
    if (p.isSet("device-id"))
        config.deviceId = p.value("device-id");
    if (p.isSet("data-path"))
        config.dataPath = p.value("data-path");

    cFakeParking parking;
    QString error;
    if (!parking.start(config, error)) {
        err << "fake-parking: " << error << "\n";
        return 1;
    }
    for (const QString& entry : p.values("file")) {
        // Splits at the first "=", so the local path may contain that character but the recorder
        // path may not: "/etc/a.ini=/tmp/x=1" gives "/etc/a.ini" and "/tmp/x=1". A missing "="
        // gives -1 and an empty recorder path gives 0, and both are refused before the file is
        // opened.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        QFile local(entry.mid(eq + 1));
        if (eq <= 0 || !local.open(QIODevice::ReadOnly)) {
            err << "fake-parking: --file " << entry << ": cannot read\n";
            return 2;
        }
        // The local file is read once here, so later changes to it on disk are not served.
        parking.files().put(entry.left(eq), local.readAll());
    }

    const QStringList numbers = p.values("pass");
    // A total of 0 means endless, which is also the result when neither --passes nor --pass is
    // given. With two --pass numbers and --passes 5, the numbers go out as first, second, first,
    // second, first.
    const int total = passes >= 0 ? passes : int(numbers.size());
    int sent = 0;
    QTimer timer;
    // The first pass goes out one full period after the start. The timer stops on the tick after
    // the last pass, and the program keeps serving its ports and files.
    QObject::connect(&timer, &QTimer::timeout, &parking, [&] {
        if (total > 0 && sent >= total) {
            timer.stop();
            return;
        }
        // Made-up numbers are padded to three digits and repeat after 1,000 passes: pass 7 is
        // A007BC77, and pass 1000 is A000BC77 again.
        const QString number = numbers.isEmpty()
                                   ? QStringLiteral("A%1BC77").arg(sent % 1000, 3, 10, QLatin1Char('0'))
                                   : numbers.at(sent % numbers.size());
        const OnLineRecord record = makePass(parking, number, sent);
        parking.sendPass(record, cFakeParking::picture(sent), photoDelay);
        ++sent;
    });
    // A period of 0 or less becomes 1 ms, since a zero interval would fire on every turn of the
    // event loop.
    timer.start(qMax(1, every));

    QTextStream out(stdout);
    // The ports are read back from the recorder because port 0 lets the system choose one.
    // Qt::endl flushes the line, so a script waiting on a pipe gets it at once.
    out << "listening on " << config.address.toString() << " parking " << parking.parkingPort() << " files "
        << parking.filePort() << Qt::endl;
    return app.exec();
}
