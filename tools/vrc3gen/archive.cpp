/*
 * Builds a whole test archive in memory from a TGenSpec. The video is loaded first, because its
 * last frame can lengthen the recording; the length is then rounded up to whole chunks, which
 * sound, text, GPS and binary data fill. Everything becomes a TItem in one list, which is sorted
 * by time and kind and then cut into chunks, each with an index block, an optional archive header
 * and its records. The requested faults are put between or after these parts. The random seed is
 * fixed, so garbage bytes repeat from run to run.
 */
#include "tools/vrc3gen/archive.h"

#include "tools/vrc3gen/adpcm.h"
#include "tools/vrc3gen/nmea.h"
#include "tools/vrc3gen/patrol.h"
#include "viewer/engine/patrolrecord.h"

#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/writer.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vrc3;

namespace {

// One record to write, placed by its time from the start of the recording.
struct TItem
{
    int ms = 0;
    int order = 0; // among items of the same time: video, sound, GPS, text, binary, events, patrol
    uint8_t channel = 0;
    uint8_t flags = 0;
    uint8_t frameType = 0;
    QByteArray bytes;
};

// Items carry this value times 256 plus their channel, so the kind decides first and the channel
// second: sound on 16 sorts as 272, GPS on 253 as 765.
enum eOrder
{
    kOrderVideo = 0,
    kOrderSound = 1,
    kOrderGps = 2,
    kOrderText = 3,
    kOrderBinary = 4,
    kOrderEvent = 5,
    kOrderPatrol = 6
};

using patrolrecord::kPatrolChannel;

// The span does not own the bytes: the array must outlive it and stay unchanged while it is in
// use.
std::span<const uint8_t> view(const QByteArray& a)
{
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

// Channel texts: UTF-8 in VRC3, KOI8-R in VRC.
QByteArray channelText(const QByteArray& utf8, eGeneration g)
{
    if (g == eGeneration::Vrc3)
        return utf8;
    // Qt may be built without this codec; the text then stays UTF-8 and generation goes on.
    QStringEncoder koi8("KOI8-R");
    if (!koi8.isValid())
        return utf8;
    return koi8.encode(QString::fromUtf8(utf8));
}

QByteArray withNumber(const QByteArray& text, int n)
{
    QByteArray t = text;
    return t.replace("%1", QByteArray::number(n));
}

struct TVideoTrack
{
    TVideoSpec spec;
    QList<TVideoFrame> frames;
};

bool loadVideo(const TGenSpec& spec, QList<TVideoTrack>& tracks, QString& error)
{
    // The folder and the streams made in it are deleted on return, which is fine because each
    // stream is read into memory before that.
    QTemporaryDir tmp;
    for (const TVideoSpec& v : spec.video) {
        TVideoTrack t{v, {}};
        QString path = v.esFile;
        if (path.isEmpty()) {
            if (!tmp.isValid()) {
                error = "no temporary folder";
                return false;
            }
            path = tmp.filePath(QString("%1.es").arg(v.channel));
            // At least one frame, even when the recording is shorter than a frame lasts. 30000 ms
            // at 12 fps gives 360 frames.
            const int frames = std::max(1, spec.durationMs * v.fps / 1000);
            if (!makeElementaryStream(spec.ffmpeg, v.codec, v.width, v.height, v.fps, frames, path, error))
                return false;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QString("cannot read %1").arg(path);
            return false;
        }
        const QByteArray stream = f.readAll();
        if (!spec.dumpDir.isEmpty()) {
            QFile dump(QDir(spec.dumpDir).filePath(QString("%1.es").arg(v.channel)));
            if (!dump.open(QIODevice::WriteOnly) || dump.write(stream) != stream.size()) {
                error = QString("cannot write %1").arg(dump.fileName());
                return false;
            }
        }
        if (!cutFrames(v.codec, stream, t.frames, error))
            return false;
        tracks.append(t);
    }
    return true;
}

TVrc3Header makeHeader(const TGenSpec& spec)
{
    const eGeneration g = spec.generation;
    TVrc3Header h;
    h.generation = g;
    h.name = channelText(spec.name, g);
    const QByteArray textOption = g == eGeneration::Vrc3 ? "-utf8 " : "-koi8 ";
    for (const TVideoSpec& v : spec.video)
        h.descriptors.append(
            {uint8_t(v.channel), kStreamVideo, videoCodecFourcc(v.codec),
             channelText("Camera " + QByteArray::number(v.channel), g),
             QString("-width=%1 -height=%2 -base_fps=%3 ").arg(v.width).arg(v.height).arg(v.fps).toLatin1()});
    for (const TSoundSpec& s : spec.sound) {
        const QByteArray coding = s.ima ? "-ima1 " : "-pcm ";
        // In VRC the codec field is "audio" for both codings, so only the -ima1 or -pcm option
        // tells them apart.
        const QByteArray codec = g == eGeneration::Vrc ? "audio" : s.ima ? "ima1" : "pcm ";
        h.descriptors.append({uint8_t(s.channel), kStreamSound, codec,
                              channelText("Sound " + QByteArray::number(s.channel), g),
                              "-rate=" + QByteArray::number(s.rate) + " -bits=16 " + coding});
    }
    if (spec.gps)
        h.descriptors.append({uint8_t(spec.gpsChannel), kStreamText, "", "GPS", textOption});
    for (const TTextSpec& t : spec.text)
        h.descriptors.append({uint8_t(t.channel), kStreamText, "",
                              channelText("Text " + QByteArray::number(t.channel), g), textOption});
    for (int b : spec.binary)
        h.descriptors.append(
            {uint8_t(b), kStreamBinary, "", channelText("Data " + QByteArray::number(b), g), ""});
    // The patrol channel may also be listed as a binary channel; it has its descriptor then, and a
    // second one would describe the same channel twice.
    if (spec.patrol && !spec.binary.contains(kPatrolChannel))
        h.descriptors.append({uint8_t(kPatrolChannel), kStreamBinary, "", channelText("Patrol", g), ""});
    // Several events may share a channel, which still gets one descriptor, in the order the
    // channels first appear.
    QList<int> eventChannels;
    for (const TEventSpec& e : spec.events) {
        if (!eventChannels.contains(e.channel))
            eventChannels.append(e.channel);
    }
    for (int c : eventChannels)
        h.descriptors.append({uint8_t(c), kStreamText, "", channelText("Events", g), textOption});
    // Only VRC3 gets header texts. All eight are written, and those after the zone rule are empty.
    if (g == eGeneration::Vrc3) {
        for (int i = 1; i <= 8; ++i)
            h.texts.append({uint8_t(i), i == 1 ? QByteArray("utf8") : i == 2 ? spec.zone : QByteArray()});
    }
    return h;
}

// The key flag is tested first, so a key frame gives 0 whatever its picture type; a frame that is
// neither key nor B counts as P.
uint8_t frameTypeOf(const TVideoFrame& f)
{
    if (f.key)
        return 0;
    return f.pictType == 3 ? 2 : 1; // FFmpeg's B picture type is 3
}

// Sound records: blocks of soundBlockMs that never cross a chunk; the ADPCM state starts afresh
// with every chunk, as the decoders reset theirs at each chunk start.
void addSound(const TGenSpec& spec, int totalMs, QList<TItem>& items)
{
    for (const TSoundSpec& s : spec.sound) {
        const int64_t chunkSamples = int64_t(s.rate) * kChunkMs / 1000;
        // At 8000 Hz and 100 ms this is 800 samples, 30 blocks in a 3000 ms chunk. The minimum of
        // 2 fills one ADPCM byte and keeps the loop below moving: 100 Hz with 1 ms blocks would
        // otherwise give 0 samples and never end.
        const int64_t blockSamples = std::max<int64_t>(2, int64_t(s.rate) * spec.soundBlockMs / 1000);
        const int chunks = totalMs / int(kChunkMs);
        for (int k = 0; k < chunks; ++k) {
            TImaState state;
            for (int64_t at = 0; at < chunkSamples; at += blockSamples) {
                // The last block is shortened to what is left of the chunk.
                const int64_t n = std::min(blockSamples, chunkSamples - at);
                std::vector<int16_t> pcm(static_cast<size_t>(n));
                for (int64_t i = 0; i < n; ++i) {
                    // Counted from the start of the recording, not of the chunk, so the sine runs
                    // on without a jump at chunk borders.
                    const int64_t sample = k * chunkSamples + at + i;
                    pcm[size_t(i)] = int16_t(std::lround(
                        8000.0 * std::sin(2.0 * std::numbers::pi * s.frequency * double(sample) / s.rate)));
                }
                TItem item;
                // Computed from the sample position rather than by adding block lengths, so
                // rounding does not build up.
                item.ms = int(k * int64_t(kChunkMs) + at * 1000 / s.rate);
                item.order = kOrderSound * 256 + s.channel;
                item.channel = uint8_t(s.channel);
                item.flags = 0;
                if (s.ima) {
                    item.bytes = imaEncode(state, pcm);
                } else {
                    item.bytes.resize(qsizetype(n * 2));
                    for (int64_t i = 0; i < n; ++i) {
                        // Low byte first, whatever the byte order of the machine that runs this.
                        item.bytes[qsizetype(2 * i)] = char(pcm[size_t(i)] & 0xFF);
                        item.bytes[qsizetype(2 * i + 1)] = char((pcm[size_t(i)] >> 8) & 0xFF);
                    }
                }
                items.append(item);
            }
        }
    }
}

void addPeriodic(const TGenSpec& spec, int totalMs, QList<TItem>& items)
{
    // The first record stands at 0 and the last one a second before totalMs: 9000 ms gives seconds
    // 0 to 8.
    for (int second = 0; second * 1000 < totalMs; ++second) {
        const int ms = second * 1000;
        if (spec.gps) {
            const TGpsFix fix = gpsTrackFix(int64_t(spec.start), second);
            // The NUL is added as a char on purpose; the string literal "\0" would append nothing.
            items.append({ms, kOrderGps * 256 + spec.gpsChannel, uint8_t(spec.gpsChannel), 0, 0,
                          nmeaRmc(fix) + nmeaGga(fix) + '\0'});
        }
        for (const TTextSpec& t : spec.text)
            items.append({ms, kOrderText * 256 + t.channel, uint8_t(t.channel), 0, 0,
                          channelText(withNumber(t.text, second), spec.generation) + '\0'});
        for (int b : spec.binary) {
            QByteArray bytes(16, '\0');
            // Each byte follows from the second and the position, so a reader can check it: second
            // 1 holds 16 to 31, and the pattern repeats after 16 seconds.
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((second * 16 + i) & 0xFF);
            items.append({ms, kOrderBinary * 256 + b, uint8_t(b), 0, 0, bytes});
        }
    }
    // Events do not lengthen the recording. One placed at or after the end of the last chunk is
    // never reached when the items are cut into chunks.
    for (const TEventSpec& e : spec.events)
        items.append({e.ms, kOrderEvent * 256 + e.channel, uint8_t(e.channel), 0, 0,
                      channelText(e.text, spec.generation) + '\0'});
}

// Bytes that are no block: they start as the head of a record of a channel without a
// descriptor, so that a reader that meets them where a record should stand looks for the next
// sync word, and they hold no sync word themselves.
QByteArray garbageBytes(int n, const TChannelTypes& types, uint32_t& seed)
{
    // Searches down from 255 for a channel whose type is 0, that is, one without a descriptor.
    int unused = 255;
    while (unused > 0 && types[unused] != 0)
        --unused;
    QByteArray g(n, '\0');
    for (int i = 0; i < n; ++i) {
        // A linear congruential generator. Its middle bits are used because the lowest ones repeat
        // after few steps. The seed is the caller's, so the next garbage goes on from here instead
        // of repeating this one.
        seed = seed * 1103515245u + 12345u;
        g[i] = char((seed >> 16) & 0xFF);
        // Breaking a sync word that the random bytes happen to form.
        if (i >= 3 && classifySync(uint32_t(uint8_t(g[i - 3])) | uint32_t(uint8_t(g[i - 2])) << 8 |
                                   uint32_t(uint8_t(g[i - 1])) << 16 | uint32_t(uint8_t(g[i])) << 24))
            g[i] = char(0x11);
    }
    if (n >= 4)
        g[3] = char(unused);
    return g;
}

} // namespace

// Ten chunks of 3000 ms. The events fall into chunks 1, 5 and 9, the last exactly on a chunk
// start, so its offset there is 0.
TGenSpec sampleSpec()
{
    TGenSpec s;
    s.name = "Sample bus 7";
    s.durationMs = 30000;
    s.zone = "UTC+3";
    s.video = {{0, eVideoCodec::H264, 352, 288, 12, {}},
               {1, eVideoCodec::Mpeg4, 352, 288, 12, {}},
               {2, eVideoCodec::Mjpeg, 320, 240, 5, {}}};
    s.sound = {{16, true, 8000, 440}};
    s.text = {{128, "Route 7, second %1"}};
    s.binary = {252};
    s.gps = true;
    s.events = {{250, 4500, "Door open"}, {250, 16500, "Alarm button"}, {250, 27000, "Door closed"}};
    s.activity = true;
    return s;
}

// Returns false with a message in error. When the video or the patrol pictures fail, out is still
// as the caller passed it, since it is cleared only after all items are ready.
bool generateArchive(const TGenSpec& spec, QByteArray& out, QString& error)
{
    QList<TVideoTrack> tracks;
    if (!loadVideo(spec, tracks, error))
        return false;

    QList<TItem> items;
    // The last millisecond that belongs to the recording, hence the - 1: 9000 ms gives 8999 and 3
    // chunks, while 9001 ms gives 9000 and 4.
    int lastMs = spec.durationMs - 1;
    for (const TVideoTrack& t : tracks) {
        for (qsizetype i = 0; i < t.frames.size(); ++i) {
            TItem item;
            // Derived from the frame number each time, so the error stays below 1 ms: at 12 fps
            // frame 1 is at 83 and frame 12 at exactly 1000.
            item.ms = int(i * 1000 / t.spec.fps);
            item.order = kOrderVideo * 256 + t.spec.channel;
            item.channel = uint8_t(t.spec.channel);
            item.frameType = frameTypeOf(t.frames[i]);
            if (spec.activity) {
                const int chunk = item.ms / int(kChunkMs);
                // Goes through 0, 8, 16 and 24 from chunk to chunk, shifted by the channel so that
                // neighbouring cameras differ. Camera 1 in chunk 2 has (2 + 1) % 4 * 8 = 24.
                item.flags = uint8_t(((chunk + t.spec.channel) % 4) * 8);
            }
            item.bytes = t.frames[i].bytes;
            lastMs = std::max(lastMs, item.ms);
            items.append(item);
        }
    }
    const int chunks = lastMs / int(kChunkMs) + 1;
    const int totalMs = chunks * int(kChunkMs);
    // Sound and periodic data need the final length, so they come after the video has settled it;
    // they fill the last chunk to its end.
    addSound(spec, totalMs, items);
    addPeriodic(spec, totalMs, items);
    if (spec.patrol) {
        QList<patrolgen::TPatrolRecord> patrol;
        if (!patrolgen::patrolRecords(totalMs, int(kChunkMs), patrol)) {
            error = "cannot encode the patrol pictures as JPEG";
            return false;
        }
        for (const patrolgen::TPatrolRecord& r : patrol)
            items.append({r.ms, kOrderPatrol * 256 + kPatrolChannel, uint8_t(kPatrolChannel), 0, 0, r.bytes});
    }
    // A stable sort keeps items of equal time, kind and channel in the order they were added, such
    // as two events of one channel at the same millisecond.
    std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
        return a.ms != b.ms ? a.ms < b.ms : a.order < b.order;
    });

    uint32_t seed = 20240229u;
    const TVrc3Header header = makeHeader(spec);
    out.clear();
    // No writer exists yet at this point, so the channel types are taken from the header itself.
    if (spec.garbage > 0)
        out += garbageBytes(spec.garbage, channelTypes(header), seed);
    cVrc3Writer w(out);
    if (!w.header(header)) {
        error = "the header does not fit its block";
        return false;
    }
    QByteArray indexItems(spec.indexItems, '\0');
    for (int i = 0; i < indexItems.size(); ++i)
        indexItems[i] = char(i);

    // Runs on across the chunks. The items are sorted by time, so each chunk starts where the one
    // before it stopped.
    qsizetype next = 0;
    for (int k = 0; k < chunks; ++k) {
        if (spec.garbage > 0 && k > 0)
            out += garbageBytes(spec.garbage, w.channelTypes(), seed);
        // Whole seconds per chunk: with 3000 ms chunks, chunk 4 is stamped start + 12.
        const uint32_t time = spec.start + uint32_t(k) * (kChunkMs / 1000);
        w.index(time, 0,
                spec.generation == eGeneration::Vrc3 ? view(indexItems) : std::span<const uint8_t>());

        QByteArray records;
        // The records go to a buffer of their own because the archive header before them has to
        // state their total size. This second writer writes no header, so it is given the
        // generation and the channel types.
        cVrc3Writer rw(records, w.generation(), w.channelTypes());
        for (; next < items.size() && items[next].ms < (k + 1) * int(kChunkMs); ++next) {
            const TItem& it = items[next];
            // The time is stored relative to the chunk: an item at 4500 ms lands in chunk 1 with
            // offset 1500. Offsets stay below the chunk length and so fit 16 bits.
            rw.record(it.channel, view(it.bytes), it.flags, uint16_t(it.ms - k * int(kChunkMs)), it.frameType,
                      size_t(spec.maxPiece));
        }
        if (spec.archiveHeaders)
            w.archiveHeader(ARCHIVE_T_HDR{0, uint32_t(k), time, uint32_t(records.size())});
        out += records;
    }
    if (spec.endMarker)
        w.endMarker();
    // Made as a proper 16-byte record first, so that only the two length bytes overwritten at its
    // head are wrong. Without any channel, value(0) supplies a default descriptor.
    if (spec.overrun) {
        // A record of the first described channel whose length runs far past the end.
        const TVrc3Descriptor& d = header.descriptors.value(0);
        TRecordSource src;
        src.channel = d.channel;
        src.type = d.type;
        QByteArray head;
        QByteArray few(16, 'o');
        src.bytes = view(few);
        writeRecordPieces(head, spec.generation, src);
        head[0] = char(0xFF);
        head[1] = char(0xFF);
        out += head;
    }
    // Must stay last, so that the cut also goes through an end marker or an overrunning record. A
    // cut larger than the archive leaves it empty.
    if (spec.truncate > 0)
        out.chop(std::min<qsizetype>(spec.truncate, out.size()));
    return true;
}
