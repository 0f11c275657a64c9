#include "gantry/debuglog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <deque>
#include <mutex>

namespace {

struct LogState
{
    std::mutex mutex;
    QFile file;
    std::deque<QString> captured;
};

LogState& state()
{
    static LogState s;
    return s;
}

QString logFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Ostrovid");
}

// Caller holds the lock.
bool openFile(LogState& s)
{
    const QString path = logFolder() + QStringLiteral("/debug.log");
    if (s.file.isOpen() && s.file.fileName() == path)
        return true;
    s.file.close();
    QDir().mkpath(logFolder());
    s.file.setFileName(path);
    return s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

// Caller holds the lock.
void rotateIfLarge(LogState& s)
{
    if (s.file.size() < cDebugLog::kMaxFileBytes)
        return;
    const QString path = s.file.fileName();
    s.file.close();
    QFile::remove(path + QStringLiteral(".1"));
    QFile::rename(path, path + QStringLiteral(".1"));
    openFile(s);
}

} // namespace

void cDebugLog::Write_to_log(const QString& line)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.captured.push_back(line);
    if (s.captured.size() > size_t(kCaptureLines))
        s.captured.pop_front();
    if (!openFile(s))
        return;
    rotateIfLarge(s);
    const QString stamped =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + line +
        QLatin1Char('\n');
    s.file.write(stamped.toUtf8());
    s.file.flush();
}

QString cDebugLog::Speed_to_str(TPlaySpeed speed)
{
    static const char* const forward[] = {"pause", "1/4x", "1/2x", "1x", "2x", "max", "live", "none"};
    if (speed >= 0 && speed <= 7)
        return QString::fromLatin1(forward[speed]);
    if (speed >= -5 && speed < 0)
        return QStringLiteral("back ") + QString::fromLatin1(forward[-speed]);
    return QStringLiteral("speed %1").arg(speed);
}

QString cDebugLog::LogFilePath()
{
    return logFolder() + QStringLiteral("/debug.log");
}

QStringList cDebugLog::Captured()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return QStringList(s.captured.begin(), s.captured.end());
}

void cDebugLog::ClearCapture()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.captured.clear();
}
