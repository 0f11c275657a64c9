/*
 * Builds a recording in memory one chunk at a time and appends each finished chunk to the file
 * until the wanted size is reached. A single generator, started from the seed, supplies the noise,
 * the picture sizes and one value per picture, so the same arguments repeat the same choices.
 */
#include "bench/support/syntharchive.h"

#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/writer.h"

#include <QByteArray>
#include <QFile>

#include <random>

uint32_t writeSynthArchive(const QString& path, int64_t bytes, uint32_t startSeconds)
{
    return writeSynthArchive(path, bytes, startSeconds, startSeconds);
}

uint32_t writeSynthArchive(const QString& path, int64_t bytes, uint32_t startSeconds, uint32_t seed)
{
    QFile file(path);
    // A file that cannot be opened gives back the start time unchanged, while a written one moves
    // it on by at least one chunk of 3 seconds.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return startSeconds;
    QByteArray out;
    vrc3::cVrc3Writer w(out);
    vrc3::TVrc3Header header;
    header.name = "bench";
    header.descriptors.append({0, vrc3::kStreamVideo, "mp4v", "cam", ""});
    header.descriptors.append({16, vrc3::kStreamSound, "ima1", "snd", "-rate=8000 "});
    header.descriptors.append({128, vrc3::kStreamText, "utf8", "text", ""});
    w.header(header);
    std::mt19937 rng(seed);
    QByteArray frame(50000, Qt::Uninitialized);
    for (char& c : frame)
        c = char(rng());
    // 400 bytes at two samples a byte are 800 samples, or 100 ms at 8000 a second, so 30 blocks
    // fill the chunk.
    const QByteArray sound(400, '\x33');
    int64_t written = 0;
    uint32_t t = startSeconds;
    do {
        w.index(t);
        for (int i = 0; i < 30; ++i) {
            // Sizes run from 20000 to 49999, within the 50000 bytes of noise that each picture is
            // cut from.
            const int size = 20000 + int(rng() % 30000);
            w.record(0, byteView(frame).first(size_t(size)), uint8_t(rng() % 32), uint16_t(i * 100),
                     i % 10 ? 1 : 0);
            w.record(16, byteView(sound));
            if (i % 10 == 0)
                w.record(128, byteView(QByteArray("Speed 60 km/h\0", 14)));
        }
        written += file.write(out);
        // The header leaves with the first chunk only, because the array is emptied after every
        // write.
        out.clear();
        t += 3;
    } while (written < bytes);
    return t;
}
