// vrc3gen: writes VRC3 and VRC test archives (video from ffmpeg's test pattern or a given
// elementary stream, sound, text, GPS, raw binary data, events, and faults on request).
#include "tools/vrc3gen/archive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Printed by --help above the option list. The defaults it names are set in the spec structs, so a
// change there has to be repeated here and in the option texts.
const char* kDescription = R"(Writes a VRC3 (or VRC) test archive to OUTPUT.

The archive holds a header block (descriptors of every channel; in VRC3 the texts 1 to 8 with
"utf8" and the zone rule), then 3000 ms chunks, each opened by an index block and holding the
chunk's records in time order. Output is the same for the same arguments.

Channel specifications (each option may be repeated):
  --video CH:CODEC[:WxH[:FPS]]   camera CH, CODEC mpeg4, mjpeg or h264 (Annex B), made by ffmpeg
                                 from its testsrc2 pattern; default 320x240 at 10 fps
  --video-es CH:CODEC:FILE[:FPS] camera CH from an elementary stream file, one record per frame
  --sound CH:ima|pcm[:RATE[:HZ]] a sine of HZ (440) at RATE (8000) as IMA ADPCM or 16-bit PCM
  --text CH:TEXT                 a text record every second; "%1" in TEXT becomes the second
  --binary CH                    16 bytes of raw binary data every second
  --gps                          GPRMC and GPGGA sentences every second on channel 253
  --event CH:MS:TEXT             an event text on channel CH (e.g. 250) at MS after the start
  --patrol                       patrol data on the raw binary channel 252: each overview
                                 camera's panorama (JPEG and calibration points) at every chunk
                                 start, a track every 500 ms

Video records: one per frame (split into pieces when larger than --piece or 65535 bytes), time
offset from the chunk start, frame type 0 key frame, 1 P frame, 2 B frame. Sound records hold
--sound-block ms each; the ADPCM state starts from zero in every chunk. Text records end in NUL.
)";

// Thrown by the helpers below and by readSpec(), and caught in main(), which prints the text and
// exits with 2.
struct TArgError
{
    QString text;
};

// The whole string has to be a number: an empty one or "12a" is refused. The argument what names
// the option in the message.
int toInt(const QString& s, const QString& what)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok)
        throw TArgError{QString("%1: not a number: %2").arg(what, s)};
    return v;
}

// Channels are stored in one byte of a descriptor or record, so a larger number would silently
// turn into another channel when narrowed.
int toChannel(const QString& s, const QString& what)
{
    const int ch = toInt(s, what);
    if (ch < 0 || ch > 255)
        throw TArgError{QString("%1: channel out of range: %2").arg(what, s)};
    return ch;
}

eVideoCodec toCodec(const QString& s)
{
    eVideoCodec c;
    if (!videoCodecFromName(s, c))
        throw TArgError{QString("unknown video codec: %1 (mpeg4, mjpeg, h264)").arg(s)};
    return c;
}

// Lays the given options over a spec that already holds defaults or the sample. Single values are
// replaced, while channels and events are appended to the lists, so --sample with --video adds a
// fourth camera. If this throws, the spec may be changed in part and must not be used.
void readSpec(const QCommandLineParser& p, TGenSpec& spec)
{
    if (p.isSet("format")) {
        const QString f = p.value("format");
        if (f == "vrc3")
            spec.generation = vrc3::eGeneration::Vrc3;
        else if (f == "vrc")
            spec.generation = vrc3::eGeneration::Vrc;
        else
            throw TArgError{QString("unknown format: %1 (vrc3, vrc)").arg(f)};
    }
    if (p.isSet("name"))
        spec.name = p.value("name").toUtf8();
    if (p.isSet("start"))
        spec.start = uint32_t(p.value("start").toUInt());
    if (p.isSet("duration"))
        spec.durationMs = toInt(p.value("duration"), "--duration");
    if (p.isSet("zone"))
        spec.zone = p.value("zone").toUtf8();
    for (const QString& v : p.values("video")) {
        // "1:h264:352x288:12" gives channel 1, 352 by 288, 12 fps. Reading with value() yields an
        // empty string for a missing field, so "1" alone ends in the unknown codec message instead
        // of reading past the list.
        const QStringList f = v.split(':');
        TVideoSpec s;
        s.channel = toChannel(f.value(0), "--video");
        s.codec = toCodec(f.value(1));
        if (f.size() > 2) {
            // Without an "x" the height is empty, and toInt() refuses it.
            const QStringList wh = f[2].split('x');
            s.width = toInt(wh.value(0), "--video width");
            s.height = toInt(wh.value(1), "--video height");
        }
        if (f.size() > 3)
            s.fps = toInt(f[3], "--video fps");
        spec.video.append(s);
    }
    for (const QString& v : p.values("video-es")) {
        const QStringList f = v.split(':');
        if (f.size() < 3)
            throw TArgError{"--video-es wants CH:CODEC:FILE[:FPS]"};
        TVideoSpec s;
        s.channel = toChannel(f[0], "--video-es");
        s.codec = toCodec(f[1]);
        s.esFile = f[2];
        // The rate is not read from the stream; it only sets the frames' times, and its default is
        // 25 here, not the 10 of generated cameras.
        s.fps = f.size() > 3 ? toInt(f[3], "--video-es fps") : 25;
        spec.video.append(s);
    }
    // Checks both kinds of camera in one place. The frame rate divides when frame times are
    // computed, so 0 must not get through.
    for (const TVideoSpec& s : spec.video) {
        if (s.fps <= 0 || s.width <= 0 || s.height <= 0)
            throw TArgError{"video size and rate must be positive"};
    }
    for (const QString& v : p.values("sound")) {
        const QStringList f = v.split(':');
        TSoundSpec s;
        s.channel = toChannel(f.value(0), "--sound");
        // A missing coding is refused too, though the struct has a default for it.
        if (f.value(1) == "ima")
            s.ima = true;
        else if (f.value(1) == "pcm")
            s.ima = false;
        else
            throw TArgError{"--sound coding is ima or pcm"};
        if (f.size() > 2)
            s.rate = toInt(f[2], "--sound rate");
        if (f.size() > 3)
            s.frequency = toInt(f[3], "--sound frequency");
        // The rate is a divisor in the sound code, and these limits also keep the sample counts of
        // a chunk small, at most 288000 for 3000 ms.
        if (s.rate < 100 || s.rate > 96000)
            throw TArgError{"--sound rate out of range"};
        spec.sound.append(s);
    }
    for (const QString& v : p.values("text")) {
        // Only the first colon separates, so the text may hold more of them: "128:Time 10:30"
        // gives "Time 10:30" on channel 128.
        const qsizetype colon = v.indexOf(':');
        if (colon < 0)
            throw TArgError{"--text wants CH:TEXT"};
        spec.text.append({toChannel(v.left(colon), "--text"), v.mid(colon + 1).toUtf8()});
    }
    for (const QString& v : p.values("binary"))
        spec.binary.append(toChannel(v, "--binary"));
    // Combined with the earlier value because the sample already turns some switches on; an option
    // that is absent must not turn them off. The same holds for the other switches below.
    spec.gps = spec.gps || p.isSet("gps");
    spec.patrol = spec.patrol || p.isSet("patrol");
    for (const QString& v : p.values("event")) {
        const QStringList f = v.split(':');
        if (f.size() < 3)
            throw TArgError{"--event wants CH:MS:TEXT"};
        // Splitting also cut the text at its colons, so the parts from the third on are joined
        // again: "250:4500:Door: open" keeps "Door: open".
        spec.events.append(
            {toChannel(f[0], "--event"), toInt(f[1], "--event time"), f.mid(2).join(':').toUtf8()});
    }
    // Values out of range are moved to the nearest limit, not refused. The upper limit is one
    // chunk, which a sound block never crosses.
    if (p.isSet("sound-block"))
        spec.soundBlockMs = std::clamp(toInt(p.value("sound-block"), "--sound-block"), 1, 3000);
    // 0 becomes 1 and 70000 becomes 65535.
    if (p.isSet("piece"))
        spec.maxPiece = std::clamp(toInt(p.value("piece"), "--piece"), 1, 65535);
    spec.archiveHeaders = spec.archiveHeaders || p.isSet("archive-headers");
    // At most 255, so the item bytes, which count up from 0, do not repeat.
    if (p.isSet("index-items"))
        spec.indexItems = std::clamp(toInt(p.value("index-items"), "--index-items"), 0, 255);
    spec.activity = spec.activity || p.isSet("activity");
    // A negative count becomes 0, which means no garbage; truncation is handled alike.
    if (p.isSet("garbage"))
        spec.garbage = std::max(0, toInt(p.value("garbage"), "--garbage"));
    if (p.isSet("truncate"))
        spec.truncate = std::max(0, toInt(p.value("truncate"), "--truncate"));
    spec.overrun = spec.overrun || p.isSet("overrun");
    spec.endMarker = spec.endMarker || p.isSet("end-marker");
    if (p.isSet("ffmpeg"))
        spec.ffmpeg = p.value("ffmpeg");
    if (p.isSet("dump-es"))
        spec.dumpDir = p.value("dump-es");
    // Tested whether or not the option was given. The limit is one hour, as the whole archive is
    // built in memory.
    if (spec.durationMs <= 0 || spec.durationMs > 3600 * 1000)
        throw TArgError{"--duration out of range"};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vrc3gen");

    QCommandLineParser p;
    p.setApplicationDescription(kDescription);
    p.addHelpOption();
    p.addPositionalArgument("OUTPUT", "the archive file to write");
    // Options with a third string take a value; the others are plain switches. No defaults are
    // given to the parser: readSpec() asks isSet() and otherwise leaves the spec alone.
    p.addOptions({
        {"sample", "Write the run command's sample archive: cameras 0 (h264), 1 (mpeg4) and 2 (mjpeg), "
                   "IMA ADPCM sound on 16, text on 128, GPS on 253, events on 250, raw binary on 252, 30 s; "
                   "other options are added to it."},
        {"format", "vrc3 (default) or vrc (first generation).", "FORMAT"},
        {"name", "Archive name (default vrc3gen).", "TEXT"},
        {"start", "Start of the first chunk, Unix seconds (default 1700000000).", "SECONDS"},
        {"duration", "Length of the recording in ms (default 9000); rounded up to whole 3000 ms chunks.",
         "MS"},
        {"zone", "Time-zone rule, header text 2 (default UTC+0).", "RULE"},
        {"video", "Camera made by ffmpeg: CH:CODEC[:WxH[:FPS]].", "SPEC"},
        {"video-es", "Camera from an elementary stream file: CH:CODEC:FILE[:FPS] (fps default 25).", "SPEC"},
        {"sound", "Sound channel: CH:ima|pcm[:RATE[:HZ]].", "SPEC"},
        {"sound-block", "Milliseconds of sound per record (default 100).", "MS"},
        {"text", "Text channel: CH:TEXT, one record a second.", "SPEC"},
        {"binary", "Raw binary channel CH, 16 bytes a second.", "CH"},
        {"gps", "NMEA sentences on channel 253 every second."},
        {"event", "Event text: CH:MS:TEXT.", "SPEC"},
        {"patrol", "Patrol panoramas and tracks on channel 252."},
        {"piece", "Largest record payload; larger frames are split into pieces (default 65535).", "BYTES"},
        {"activity", "Video records carry an activity value in bits 0-4 of their flags."},
        {"index-items", "Item bytes in each VRC3 index block (default 0).", "N"},
        {"archive-headers",
         "An archive header block after each index block, its length covering the chunk's records."},
        {"garbage", "Fault: N bytes of garbage before the header and before every later index block.", "N"},
        {"truncate", "Fault: cut N bytes off the end.", "N"},
        {"overrun", "Fault: end with a record whose length runs past the end of the file."},
        {"end-marker", "Append the end marker (an index block with time 0 and no items)."},
        {"ffmpeg", "The ffmpeg program (default: ffmpeg on PATH).", "PATH"},
        {"dump-es", "Also write each camera's elementary stream into FOLDER as CH.es.", "FOLDER"},
    });
    // Handles --help, unknown options and missing values itself by printing a message and ending
    // the program, so the code below sees only well-formed options.
    p.process(app);

    QTextStream err(stderr);
    // Exit code 2 stands for wrong arguments, 1 for a failure while making or writing the archive.
    if (p.positionalArguments().size() != 1) {
        err << "vrc3gen: one OUTPUT file expected; see --help\n";
        return 2;
    }
    // The starting point has to be chosen before readSpec(), which adds the other options to it.
    TGenSpec spec = p.isSet("sample") ? sampleSpec() : TGenSpec{};
    try {
        readSpec(p, spec);
    } catch (const TArgError& e) {
        err << "vrc3gen: " << e.text << "\n";
        return 2;
    }

    // The output file is opened only after the archive is complete, so a failed generation leaves
    // an existing file untouched.
    QByteArray archive;
    QString error;
    if (!generateArchive(spec, archive, error)) {
        err << "vrc3gen: " << error << "\n";
        return 1;
    }
    QFile out(p.positionalArguments().first());
    // A short write counts as a failure as well; the partly written file is then left in place.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(archive) != archive.size()) {
        err << "vrc3gen: cannot write " << out.fileName() << "\n";
        return 1;
    }
    return 0;
}
