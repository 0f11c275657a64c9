/*
 * Turns the command line into a TPlayOptions or an error text. Options are checked first, then the
 * positional arguments, of which the first is the source and the rest are channels. Checking stops
 * at the first problem and may leave the options partly filled, so they are to be used only after
 * a true result. An option that is not given leaves its field as the caller passed it.
 */
#include "tools/engineplay/playoptions.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

// The limits in this text are typed by hand: a change to kVideoChannels or to the speed range
// checked in parsePlayOptions has to be repeated here.
const char* kDescription = R"(Plays archives through the engine controller as the viewer does.

  engineplay [--speed CODE] [--play SECONDS] [--at MS]... [--md5] SOURCE CHANNEL...

SOURCE is an archive file or a folder of archive files, disk:NAME for a recorder disk partition
(signature:uuid@folder) or net:LOGIN:PASSWORD@HOST[:PORT] for a networked recorder (port 5049
unless given). A password on the command line can be read by every user of the PC: write
net:LOGIN@HOST[:PORT] instead, and the password is taken from the environment variable
ENGINEPLAY_PASSWORD or, when that is not set, from the first line of standard input.
CHANNEL is a video channel number (0 to 15); several may be given.

Without --at the play starts at the beginning of the recording at the speed code (default 3,
normal forward; 0 pause, 2 half, 4 double, 5 fastest, negative backward, 6 live) and lasts
--play seconds of wall-clock time (default 10). Each --at MS (UTC milliseconds since 1970) pauses,
seeks to MS and waits for that position's picture on every channel; with --play as well, the
play then goes on from the last position for that long.

Every picture delivered prints one line
  frame ch=<n> t=<ms> w=<width> h=<height>
(with --md5 also " md5=<hex>" of the picture's BGRA bytes, rows top first, no padding), and each
--at then prints
  seek ms=<MS> latency_ms=<time from the seek to the arrival of the position's picture>
Errors give one line on standard error and exit status 1; bad arguments give status 2.)";

// The whole text must be a decimal number that fits 64 bits, so "12x" and an empty text fail. The
// value is overwritten with 0 on failure, so callers test the result before they look at it.
bool toInt64(const QString& text, int64_t& value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok;
}

// The longest play the tool accepts: a day.
constexpr int64_t kMaxPlaySeconds = 24 * 3600;
constexpr int kVideoChannels = 16;

} // namespace

QString playHelpText()
{
    return QString::fromLatin1(kDescription) + QLatin1Char('\n');
}

bool parsePlayOptions(const QStringList& arguments, TPlayOptions& options, QString& error)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption speed(QStringLiteral("speed"), QStringLiteral("Speed code."),
                                   QStringLiteral("CODE"));
    const QCommandLineOption play(QStringLiteral("play"), QStringLiteral("Seconds of play."),
                                  QStringLiteral("SECONDS"));
    const QCommandLineOption at(QStringLiteral("at"), QStringLiteral("Seek to MS."), QStringLiteral("MS"));
    const QCommandLineOption md5(QStringLiteral("md5"), QStringLiteral("Print each picture's MD5."));
    parser.addOptions({help, speed, play, at, md5});
    // Makes -speed mean the same as --speed; by default Qt would read it as a cluster of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Unlike process(), parse() does not end the program on a bad option, so the caller chooses
    // the message and the exit status.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Comes before the other checks so that help needs no SOURCE or CHANNEL. An unknown option
    // beside it has already failed above.
    if (parser.isSet(help)) {
        options.help = true;
        return true;
    }
    int64_t n = 0;
    if (parser.isSet(speed)) {
        // The range is tested only once the conversion has succeeded. When the option is repeated,
        // value() gives the last one.
        if (!toInt64(parser.value(speed), n) || n < -5 || n > 6) {
            error = QStringLiteral("--speed wants a speed code -5 to 6: %1").arg(parser.value(speed));
            return false;
        }
        options.speed = int(n);
    }
    if (parser.isSet(play)) {
        if (!toInt64(parser.value(play), n) || n < 0 || n > kMaxPlaySeconds) {
            error = QStringLiteral("--play wants seconds 0 to %1: %2")
                        .arg(kMaxPlaySeconds)
                        .arg(parser.value(play));
            return false;
        }
        // The limit of 86400 seconds keeps this cast within an int.
        options.playSeconds = int(n);
    }
    // Every --at counts, in the order given; the times are neither sorted nor checked for
    // duplicates.
    for (const QString& v : parser.values(at)) {
        if (!toInt64(v, n) || n < 0) {
            error = QStringLiteral("--at wants milliseconds since 1970: %1").arg(v);
            return false;
        }
        options.at.push_back(n);
    }
    options.md5 = parser.isSet(md5);

    const QStringList positional = parser.positionalArguments();
    // One argument alone is taken as a source without a channel, which gets its own message.
    if (positional.size() < 2) {
        error = positional.isEmpty() ? QStringLiteral("Nothing to play: give SOURCE and CHANNEL...")
                                     : QStringLiteral("No CHANNEL given for %1").arg(positional.first());
        return false;
    }
    options.source = positional.first();
    for (const QString& c : positional.mid(1)) {
        if (!toInt64(c, n) || n < 0 || n >= kVideoChannels) {
            error =
                QStringLiteral("CHANNEL wants a video channel 0 to %1: %2").arg(kVideoChannels - 1).arg(c);
            return false;
        }
        // Compares numbers and not texts, so "3" and "03" count as the same channel. The channels
        // keep their command line order.
        if (std::find(options.channels.begin(), options.channels.end(), uint32_t(n)) !=
            options.channels.end()) {
            error = QStringLiteral("CHANNEL %1 is given twice").arg(c);
            return false;
        }
        options.channels.push_back(uint32_t(n));
    }
    return true;
}
