/*
 * Cuts archive files into chunks of record offsets, keeps the files' bytes, and builds answers by
 * copying ranges back out of them. Loading comes first: it refuses a file without a header or a
 * chunk, and the answer builders then take first and last elements unchecked. A position packs the
 * file number into its upper 32 bits and the chunk number into its lower 32. The lookups turn a
 * position or a time into a place, which chunkAnswer renders; where there is none, emptyAnswer
 * takes a position and a time instead.
 */
#include "tools/fake-recorder/recorderarchive.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/streamreader.h"

#include <QFile>

#include <algorithm>

using namespace vrc3;

namespace {

// A negative size means up to the end of the array. The span only borrows the bytes, so the array
// must outlive it and stay unmodified meanwhile.
std::span<const uint8_t> view(const QByteArray& a, qsizetype offset = 0, qsizetype size = -1)
{
    if (size < 0)
        size = a.size() - offset;
    return {reinterpret_cast<const uint8_t*>(a.constData()) + offset, size_t(size)};
}

// Event channels are the text channels the generator names "Events".
std::bitset<256> eventChannels(const TVrc3Header& h)
{
    std::bitset<256> out;
    for (const TVrc3Descriptor& d : h.descriptors)
        if (d.type == kStreamText && d.name == "Events")
            out.set(d.channel);
    return out;
}

} // namespace

// Stops at the first file that fails; the files added before it stay loaded.
bool cRecorderArchive::load(const QStringList& paths, QString& error)
{
    for (const QString& path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        if (!addFile(path, f.readAll(), error))
            return false;
    }
    return true;
}

// Walks the file once: an index block opens a chunk, and the records after it belong to that chunk
// until the next index block. The file joins mFiles only after the last check, so a refused one
// changes nothing and uses up no number.
bool cRecorderArchive::addFile(const QString& path, const QByteArray& bytes, QString& error)
{
    TFile file;
    file.number = uint32_t(mFiles.size() + 1);
    file.path = path;
    file.bytes = bytes;
    std::bitset<256> eventsOn;
    cVrc3StreamReader reader(view(file.bytes));
    cVrc3StreamReader::TItem item;
    while (reader.next(item)) {
        switch (item.kind) {
        case cVrc3StreamReader::eItem::Header:
            // Only the first header counts; later ones change neither the cameras nor the event
            // channels.
            if (file.header.isEmpty()) {
                file.header = file.bytes.mid(qsizetype(item.offset), qsizetype(item.size));
                eventsOn = eventChannels(item.header);
                // The mask has 32 bits, so video channels from 32 up get none. Video channels 0
                // and 2 give 1 + 4 = 5.
                for (const TVrc3Descriptor& d : item.header.descriptors)
                    if (d.type == kStreamVideo && d.channel < 32)
                        file.cameras |= 1u << d.channel;
            }
            break;
        case cVrc3StreamReader::eItem::Index:
            // An end marker starts no chunk; counted as one, it would add a chunk without records
            // and shift the end times.
            if (item.index.isEndMarker())
                break;
            file.chunks.push_back({item.index.time, qsizetype(item.offset), qsizetype(item.size), {}});
            break;
        case cVrc3StreamReader::eItem::Record: {
            // Records ahead of the first index block have no chunk, and so no time, to belong to.
            if (file.chunks.empty())
                break;
            TChunk& chunk = file.chunks.back();
            const TVrc3Record& r = item.record;
            chunk.records.push_back({qsizetype(item.offset), qsizetype(item.size), r.head.channel,
                                     r.head.flags, reader.channelTypes()[r.head.channel] == kStreamVideo,
                                     r.timeOffset});
            // An event is taken only from a record that holds it whole; text split over several
            // records yields none.
            if (eventsOn[r.head.channel] && r.pieceClass() == kPieceWhole) {
                QByteArray text(reinterpret_cast<const char*>(r.bytes.data()), qsizetype(r.bytes.size()));
                // The text ends at its first zero byte, so padding behind it is dropped, and a
                // text that starts with one gives no event.
                const qsizetype nul = text.indexOf('\0');
                if (nul >= 0)
                    text.truncate(nul);
                if (!text.isEmpty())
                    file.events.append({chunk.time, r.head.channel, text});
            }
            break;
        }
        default:
            break; // archive header blocks, garbage and a cut-off end are not served
        }
    }
    // The other methods call front() and back() on the chunks and divide by their count, which
    // this check makes valid.
    if (file.header.isEmpty() || file.chunks.empty()) {
        error = QStringLiteral("%1 holds no archive header or no chunk").arg(path);
        return false;
    }
    mFiles.push_back(std::move(file));
    return true;
}

QByteArray cRecorderArchive::startStop() const
{
    QByteArray out;
    cByteWriter w(out);
    w.u32(8);
    w.u32(mFiles.front().chunks.front().time);
    // A chunk stores only its start, so the end is the last start plus one chunk length. First and
    // last go by the order of the files; their times are not compared.
    w.u32(mFiles.back().chunks.back().time + kChunkMs / 1000);
    return out;
}

// The count comes first, then four 32-bit words per file: three files make 13 words.
QByteArray cRecorderArchive::fileList() const
{
    QByteArray out;
    cByteWriter w(out);
    w.u32(uint32_t(mFiles.size()));
    for (const TFile& f : mFiles) {
        w.u32(f.number);
        w.u32(f.chunks.front().time);
        w.u32(f.chunks.back().time + kChunkMs / 1000);
        w.u32(f.cameras);
    }
    return out;
}

// Widened before the shift, or the file number would be lost. File number 2, chunk 5 gives
// 0x0000000200000005.
uint64_t cRecorderArchive::positionOf(TPlace place) const
{
    return uint64_t(mFiles[size_t(place.file)].number) << 32 | place.chunk;
}

// Header, the first archive header block (the chunk's position and time; no data records follow
// it directly), the chunk, the second archive header block, and an index block that closes the
// answer: the client knows the answer is over when its parser reports that last index block.
QByteArray cRecorderArchive::chunkAnswer(TPlace place, const std::bitset<256>& enabled, bool preview) const
{
    const TFile& f = mFiles[size_t(place.file)];
    const TChunk& c = f.chunks[place.chunk];
    // The records are picked before anything is written, so that the final size is known and the
    // output is allocated once.
    std::vector<const TRecord*> taken;
    taken.reserve(c.records.size());
    qsizetype bodySize = c.indexSize;
    std::bitset<256> done;    // preview: the channel's first frame was taken
    std::bitset<256> inFrame; // preview: inside the pieces of a first frame
    for (const TRecord& r : c.records) {
        if (!enabled[r.channel])
            continue;
        if (preview) {
            if (!r.video || r.channel >= 4 || done[r.channel])
                continue;
            const uint8_t piece = pieceClassOf(r.flags);
            // A piece from the middle of a frame whose start is not in this chunk cannot be
            // decoded alone, so the channel waits for a first or whole piece.
            if (!inFrame[r.channel] && piece != kPieceWhole && piece != kPieceFirst)
                continue;
            // For first, middle and end pieces inFrame goes true, true, false, and done is set
            // along with the end piece, which is still taken. A whole piece sets done at once.
            inFrame[r.channel] = piece == kPieceFirst || (inFrame[r.channel] && piece == kPieceMiddle);
            done[r.channel] = !inFrame[r.channel];
        }
        taken.push_back(&r);
        bodySize += r.size;
    }
    QByteArray out;
    out.reserve(f.header.size() + bodySize + 2 * qsizetype(kArchiveHeaderSize) + qsizetype(kIndexSizeVrc3));
    out += f.header;
    writeArchiveHeaderBlock(out, {f.number, place.chunk, c.time, 0});
    out.append(f.bytes.constData() + c.indexOffset, c.indexSize);
    for (const TRecord* r : taken)
        out.append(f.bytes.constData() + r->offset, r->size);
    writeArchiveHeaderBlock(out, {f.number, place.chunk, c.time, 0});
    writeIndexBlock(out, {eGeneration::Vrc3, c.time + kChunkMs / 1000, 0, {}});
    return out;
}

// Both archive header blocks echo the position asked for. The first index block stands for the
// chunk without records, the second closes the answer one chunk length later.
QByteArray cRecorderArchive::emptyAnswer(uint32_t time, uint64_t position) const
{
    QByteArray out = mFiles.front().header;
    const auto first = uint32_t(position >> 32), second = uint32_t(position);
    writeArchiveHeaderBlock(out, {first, second, time, 0});
    writeIndexBlock(out, {eGeneration::Vrc3, time, 0, {}});
    writeArchiveHeaderBlock(out, {first, second, time, 0});
    writeIndexBlock(out, {eGeneration::Vrc3, time + kChunkMs / 1000, 0, {}});
    return out;
}

// A chunk covers its start up to, but not including, start plus chunk length. The scan returns at
// once on a chunk that holds the time; nothing comes back when the time lies after every chunk.
std::optional<cRecorderArchive::TPlace> cRecorderArchive::atTime(uint32_t seconds) const
{
    std::optional<TPlace> after;
    uint32_t afterTime = UINT32_MAX;
    for (size_t fi = 0; fi < mFiles.size(); ++fi) {
        const auto& chunks = mFiles[fi].chunks;
        for (size_t ci = 0; ci < chunks.size(); ++ci) {
            const uint32_t t = chunks[ci].time;
            if (t <= seconds && seconds < t + kChunkMs / 1000)
                return TPlace{int(fi), uint32_t(ci)};
            // The earliest later start is kept across all files, so they need not be in time
            // order: asked for 50 with starts 200 and 100, the one at 100 wins.
            if (t > seconds && t < afterTime) {
                afterTime = t;
                after = TPlace{int(fi), uint32_t(ci)};
            }
        }
    }
    return after;
}

int cRecorderArchive::fileByNumber(uint32_t number) const
{
    for (size_t i = 0; i < mFiles.size(); ++i)
        if (mFiles[i].number == number)
            return int(i);
    return -1;
}

std::optional<cRecorderArchive::TPlace> cRecorderArchive::atIndex(uint64_t position) const
{
    const uint32_t number = uint32_t(position >> 32), chunk = uint32_t(position);
    const int f = fileByNumber(number);
    if (f >= 0 && chunk < mFiles[size_t(f)].chunks.size())
        return TPlace{f, chunk};
    // Numbers rise with the index, so the first larger one is the nearest following file. If there
    // is none, the position lies past the archive.
    for (size_t i = 0; i < mFiles.size(); ++i)
        if (mFiles[i].number > number)
            return TPlace{int(i), 0};
    return std::nullopt;
}

// The result is strictly before the position. Chunk 0 of a file leads to the last chunk of the
// file before it, and chunk 0 of the first file to nothing.
std::optional<cRecorderArchive::TPlace> cRecorderArchive::beforeIndex(uint64_t position) const
{
    const uint32_t number = uint32_t(position >> 32), chunk = uint32_t(position);
    const int f = fileByNumber(number);
    if (f >= 0 && chunk > 0) {
        const auto count = uint32_t(mFiles[size_t(f)].chunks.size());
        // In a file of 10 chunks, chunk 4 gives 3, while chunk 50 is clamped to the last, 9.
        return TPlace{f, std::min(chunk - 1, count - 1)};
    }
    for (size_t i = mFiles.size(); i-- > 0;)
        if (mFiles[i].number < number)
            return TPlace{int(i), uint32_t(mFiles[i].chunks.size() - 1)};
    return std::nullopt;
}

// Expects a position past the end of its file. With 10 chunks, chunk 10 is one beyond and chunk 12
// three beyond, so later positions get later times; an unknown file number counts as one. The cap
// bounds how far a huge chunk number can push the time.
uint32_t cRecorderArchive::timeAfterEnd(uint64_t position) const
{
    const TFile& last = mFiles.back();
    const int f = fileByNumber(uint32_t(position >> 32));
    const uint64_t beyond = f >= 0 ? uint64_t(uint32_t(position)) - (mFiles[size_t(f)].chunks.size() - 1) : 1;
    return uint32_t(last.chunks.back().time + std::min<uint64_t>(beyond, 1000000) * (kChunkMs / 1000));
}

uint32_t cRecorderArchive::timeBeforeStart(uint64_t) const
{
    const uint32_t first = mFiles.front().chunks.front().time;
    // The times are unsigned, so a start within the first chunk length would wrap round; it gives
    // 0 instead.
    return first >= kChunkMs / 1000 ? first - kChunkMs / 1000 : 0;
}

QByteArray cRecorderArchive::activity(int channel, uint64_t fromMs, uint64_t toMs, int cells) const
{
    // The cell count goes out as 16 bits, so it is held to what fits. An empty or reversed time
    // range still gets its n cells, all zero.
    const int n = std::clamp(cells, 0, 65535);
    QByteArray levels(n, '\0');
    if (n > 0 && toMs > fromMs) {
        const uint64_t span = toMs - fromMs;
        for (const TFile& f : mFiles)
            for (const TChunk& c : f.chunks)
                for (const TRecord& r : c.records) {
                    if (!r.video || r.channel != channel || pieceClassOf(r.flags) < kPieceFirst)
                        continue;
                    const uint64_t at = uint64_t(c.time) * 1000 + r.timeOffset;
                    if (at < fromMs || at >= toMs)
                        continue;
                    // Multiplied before dividing to keep the fraction: with 10 cells over 60,000
                    // ms, a record 15,000 ms in lands in cell 2. As `at` is below toMs, the cell
                    // stays below n.
                    const auto cell = qsizetype((at - fromMs) * uint64_t(n) / span);
                    // A cell keeps the largest value of the low five flag bits among its records.
                    // The cast to uint8_t keeps the comparison right where char is signed.
                    levels[cell] = char(std::max<int>(uint8_t(levels[cell]), r.flags & 0x1F));
                }
    }
    QByteArray out;
    cByteWriter w(out);
    w.u32(0x41435456u);
    w.u8(1);
    w.u16(uint16_t(n));
    w.u8(0);
    w.bytes(levels);
    return out;
}

// One group per file, one record per event.
QByteArray cRecorderArchive::events(uint64_t fromMs, uint64_t toMs) const
{
    // The groups are gathered first because their count is written ahead of them.
    QList<QByteArray> groups;
    for (const TFile& f : mFiles) {
        QByteArray records;
        cByteWriter w(records);
        for (const TEvent& e : f.events) {
            const uint64_t at = uint64_t(e.time) * 1000;
            // Both ends are included, unlike in activity(). An event's time is its chunk's start,
            // so one late in a chunk is judged by that earlier time.
            if (at < fromMs || at > toMs)
                continue;
            w.u32(e.time);
            w.u32(0);
            w.u8(1);
            w.u8(e.channel);
            w.text(e.text);
        }
        // A file without events in the range adds no group, so groups cannot be matched to files
        // by counting.
        if (!records.isEmpty())
            groups.append(records);
    }
    QByteArray out;
    cByteWriter w(out);
    w.u32(0xE5E5E506u);
    w.u32(uint32_t(groups.size()));
    for (const QByteArray& g : groups) {
        w.u32(0);
        w.u32(uint32_t(g.size()));
        w.bytes(g);
    }
    w.u32(0xE5E5E507u);
    return out;
}

QByteArray cRecorderArchive::liveHeader() const
{
    return mFiles.front().header;
}

// The chunk number wraps: with 5 chunks, k = 12 sends chunk 2. Records are copied unchanged, since
// their times are offsets and move along with the index block's new time. An index block that does
// not parse gives an empty result.
QByteArray cRecorderArchive::liveChunk(uint64_t k, uint32_t time) const
{
    const TFile& f = mFiles.front();
    const TChunk& c = f.chunks[size_t(k % f.chunks.size())];
    QByteArray out;
    auto index = parseIndexBlock(view(f.bytes, c.indexOffset, c.indexSize));
    if (!index.ok())
        return out;
    index.value.time = time;
    writeIndexBlock(out, index.value);
    for (const TRecord& r : c.records)
        out.append(f.bytes.constData() + r.offset, r.size);
    return out;
}
