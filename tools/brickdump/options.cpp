/*
 * Turns the command line into a TDumpOptions or one error message, without printing or exiting
 * itself. The constructor registers the options with the Qt parser; parse then reads them in a
 * fixed order: help, the plug-in listing, then a source with its mode and numbers. The caller
 * passes a fresh TDumpOptions, since absent options leave their fields as they were and the last
 * check reads those fields.
 */
#include "tools/brickdump/options.h"

namespace {

// The raw string keeps its line breaks in the help output. It is read as Latin-1, so in a UTF-8
// source file any character beyond ASCII would come out garbled.
const char* kDescription = R"(Inspects brick plug-ins and plays archives through them.

  brickdump --plugins
  brickdump --list SOURCE
  brickdump [--channel N] [--from MS] [--to MS] [--es FILE] [--decode] SOURCE

--list prints one line per channel of the archive's header,
  "channel <n> type <t> codec <codec> name <name>" (an empty codec shows as "-"),
then "range <first_ms> <last_ms>" (the first and the last chunk's start) when known.

A play prints one line per data block that reaches a channel's sink,
  "<kind> ch=<n> t=<ms> len=<bytes>",
stream tags by their sub-kind (TagS, TagF). len counts the elementary bytes: the frame, sound,
text or data after the block's head. Times are milliseconds since 1970, as the archive has them.

With --decode, video and sound channels go through the decoder plug-ins of their codecs: video
frames print as VRaw (len: width x height x 4 bytes of BGRA, top row first), sound as SRaw
(16-bit samples, silence included), and --es writes those pictures and samples.

SOURCE is an archive file or a folder of archive files, or disk:NAME for a recorder disk
partition named as the launcher lists it (signature:uuid@folder), looked for on the PC's drives
and the disk images of OSTROVID_DISK_IMAGES, or net:LOGIN:PASSWORD@HOST[:PORT] for a networked
recorder (port 5049 unless given; every channel is asked for). A password on the command line can
be read by every user of the PC: write net:LOGIN@HOST[:PORT] instead, and the password is taken
from the environment variable BRICKDUMP_PASSWORD or, when that is not set, from the first line of
standard input. A source that cannot be opened or parsed
gives one line on standard error and exit status 1; bad arguments give status 2.)";

// Decimal only, and the whole text must be a number: 12x, -5, an empty string and values beyond 64
// bits return false, with value set to 0.
bool toNumber(const QString& text, uint64_t& value)
{
    bool ok = false;
    value = text.toULongLong(&ok);
    return ok;
}

} // namespace

cDumpCommandLine::cDumpCommandLine()
    : mPlugins(QStringLiteral("plugins"),
               QStringLiteral("List the plug-ins and the configuration words they accept.")),
      mBricks(QStringLiteral("bricks"), QStringLiteral("Use the plug-ins of <folder>."),
              QStringLiteral("folder")),
      mList(QStringLiteral("list"), QStringLiteral("List the channels and the time range of SOURCE.")),
      mChannel(QStringLiteral("channel"), QStringLiteral("Play only channel <n>."), QStringLiteral("n")),
      mFrom(QStringLiteral("from"), QStringLiteral("Play from <ms> on (default: the start)."),
            QStringLiteral("ms")),
      mTo(QStringLiteral("to"), QStringLiteral("Play up to the chunk holding <ms> (default: the end)."),
          QStringLiteral("ms")),
      mEs(QStringLiteral("es"),
          QStringLiteral("Write the channel's elementary bytes, in order, into <file>."),
          QStringLiteral("file")),
      mTimeout(QStringLiteral("timeout"),
               QStringLiteral("Give up when nothing arrives for <ms> (default 15000)."),
               QStringLiteral("ms")),
      mDecode(QStringLiteral("decode"),
              QStringLiteral("Decode video and sound through the decoder plug-ins."))
{
    mParser.setApplicationDescription(QString::fromLatin1(kDescription));
    mParser.addHelpOption();
    mParser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("An archive file or folder."),
                                  QStringLiteral("[SOURCE]"));
    // An option left out of this list would be rejected by the parser as unknown, even though its
    // member exists.
    for (const QCommandLineOption* o :
         {&mPlugins, &mBricks, &mList, &mChannel, &mFrom, &mTo, &mEs, &mTimeout, &mDecode})
        mParser.addOption(*o);
}

bool cDumpCommandLine::parse(const QStringList& arguments, TDumpOptions& options, QString& error)
{
    if (!mParser.parse(arguments)) {
        error = mParser.errorText();
        return false;
    }
    options.brickFolder = mParser.value(mBricks);
    const QStringList positional = mParser.positionalArguments();
    // Tested before the argument checks, so --help succeeds even beside a surplus SOURCE. It is
    // looked up by name because addHelpOption's option is not kept in a member.
    if (mParser.isSet(QStringLiteral("help"))) {
        options.mode = TDumpOptions::eMode::Help;
        return true;
    }
    if (positional.size() > 1) {
        error = QStringLiteral("Unexpected argument: %1").arg(positional.at(1));
        return false;
    }
    if (mParser.isSet(mPlugins)) {
        if (!positional.isEmpty() || mParser.isSet(mList)) {
            // The message names the intruder: with --plugins arc it is arc, with --plugins --list
            // it is --list, the fallback for an empty positional list.
            error = QStringLiteral("--plugins takes no SOURCE: %1")
                        .arg(positional.value(0, QStringLiteral("--list")));
            return false;
        }
        options.mode = TDumpOptions::eMode::Plugins;
        return true;
    }
    if (positional.isEmpty()) {
        error = QStringLiteral("Nothing to do: give --plugins, --list SOURCE or SOURCE.");
        return false;
    }
    options.source = positional.first();
    options.mode = mParser.isSet(mList) ? TDumpOptions::eMode::List : TDumpOptions::eMode::Play;

    uint64_t n = 0;
    if (mParser.isSet(mChannel)) {
        // The limit is tested on the 64-bit number before the cast, so 4294967296 is refused
        // instead of turning into channel 0.
        if (!toNumber(mParser.value(mChannel), n) || n > 255) {
            error =
                QStringLiteral("--channel wants a channel number 0 to 255: %1").arg(mParser.value(mChannel));
            return false;
        }
        options.channel = uint32_t(n);
    }
    if (mParser.isSet(mFrom)) {
        if (!toNumber(mParser.value(mFrom), n)) {
            error = QStringLiteral("--from wants milliseconds: %1").arg(mParser.value(mFrom));
            return false;
        }
        options.fromMs = n;
    }
    if (mParser.isSet(mTo)) {
        // The order of --from and --to is not checked here: from 2000 to 1000 makes the player's
        // OnRange finish at once, as a successful play without chunks.
        if (!toNumber(mParser.value(mTo), n)) {
            error = QStringLiteral("--to wants milliseconds: %1").arg(mParser.value(mTo));
            return false;
        }
        options.toMs = n;
    }
    if (mParser.isSet(mTimeout)) {
        // Zero would make the player's WaitDone give up on its first pass without activity; the
        // ceiling of one hour (3600 x 1000 ms) also keeps the value within int.
        if (!toNumber(mParser.value(mTimeout), n) || n == 0 || n > 3600000) {
            error = QStringLiteral("--timeout wants milliseconds: %1").arg(mParser.value(mTimeout));
            return false;
        }
        options.timeoutMs = int(n);
    }
    options.esFile = mParser.value(mEs);
    options.decode = mParser.isSet(mDecode);
    // Runs last because it tests the filled fields. The optionals are tested for presence, not
    // value, so --list with --from 0 is refused too, while --timeout and --bricks stay allowed.
    if (options.mode == TDumpOptions::eMode::List &&
        (options.channel || options.fromMs || options.toMs || !options.esFile.isEmpty() || options.decode)) {
        error = QStringLiteral("--list takes no play options");
        return false;
    }
    return true;
}
