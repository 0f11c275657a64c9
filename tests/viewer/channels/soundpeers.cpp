/*
 * Steers the sound libraries through environment variables and runs ffmpeg, ffprobe and sox as
 * child processes to make and measure test sound. The output paths, the generated OpenAL
 * configuration and the scratch file all hang off one folder that is created on first use. The
 * variables must be set before a library opens its device, so the setup has to run ahead of any
 * player. Tool failures come back as an empty array or an error text, which the caller has to
 * check.
 */
#include "tests/viewer/channels/soundpeers.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace soundpeers {

namespace {

QString folder()
{
    // The static initializer runs once per process, so later calls return the same path without
    // touching the disk.
    static const QString dir = [] {
        const QString d = ovtest::tempDir() + QStringLiteral("/sound");
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

} // namespace

QString sdlOutputPath()
{
    return folder() + QStringLiteral("/sdl.raw");
}

QString openalOutputPath()
{
    return folder() + QStringLiteral("/openal.wav");
}

void useFileOutputs()
{
    static const bool done = [] {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(sdlOutputPath()));
        // One period of 512 samples every 2 ms: quick, and the file stays small.
        qputenv("SDL_DISKAUDIODELAY", "2");
        const QString conf = folder() + QStringLiteral("/alsoft.conf");
        // The file is flushed and closed when f goes out of scope at the end of the lambda, before
        // any caller can go on to open a player.
        QFile f(conf);
        if (f.open(QIODevice::WriteOnly))
            f.write("[wave]\nfile = " + QFile::encodeName(openalOutputPath()) + "\n");
        qputenv("ALSOFT_CONF", QFile::encodeName(conf));
        qputenv("ALSOFT_DRIVERS", "wave");
        return true;
    }();
    (void)done;
}

QByteArray sine(const QString& sampleFormat, int rate, int hz, double seconds)
{
    // Half a second at 8000 Hz is 4000 samples: 4000 bytes as u8, 8000 as s16le.
    const QString codec = sampleFormat == QLatin1String("u8") ? QStringLiteral("pcm_u8") : QStringLiteral("pcm_s16le");
    const auto r = ovtest::run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3").arg(hz).arg(rate).arg(seconds),
                                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-acodec"), codec,
                                QStringLiteral("-f"), sampleFormat, QStringLiteral("-")});
    return r.exitCode == 0 ? r.out : QByteArray();
}

ToneReport measureTone(const QString& file)
{
    ToneReport report;
    // Cut the silence at both ends, then mix down to one channel.
    const QString trimmed = folder() + QStringLiteral("/trimmed.wav");
    // The silence effect trims only the start, so the sound is reversed, trimmed again and
    // reversed back. Each call overwrites the same trimmed file.
    const auto cut = ovtest::run(QStringLiteral("sox"),
                                 {file, trimmed, QStringLiteral("remix"), QStringLiteral("-"),
                                  QStringLiteral("silence"), QStringLiteral("1"), QStringLiteral("0"),
                                  QStringLiteral("1%"), QStringLiteral("reverse"), QStringLiteral("silence"),
                                  QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1%"),
                                  QStringLiteral("reverse")});
    if (cut.exitCode != 0) {
        report.error = QString::fromLocal8Bit(cut.err);
        return report;
    }
    const auto probe = ovtest::run(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format=duration"), QStringLiteral("-of"),
                                    QStringLiteral("default=nw=1:nk=1"), trimmed});
    // sox prints its statistics to standard error, hence the match on stat.err.
    const auto stat = ovtest::run(QStringLiteral("sox"), {trimmed, QStringLiteral("-n"), QStringLiteral("stat")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s+(\\d+)")).match(QString::fromLocal8Bit(stat.err));
    // A missing frequency line counts as failure too, so ok is set only once both figures were
    // obtained.
    if (probe.exitCode != 0 || !m.hasMatch()) {
        report.error = QString::fromLocal8Bit(probe.err + stat.err);
        return report;
    }
    report.seconds = QString::fromLatin1(probe.out).trimmed().toDouble();
    report.frequency = m.captured(1).toDouble();
    report.ok = true;
    return report;
}

} // namespace soundpeers
