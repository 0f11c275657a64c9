#include "platform/gantry/debuglog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Lines wait in memory at most this long before they reach the file, so a burst of lines costs
// one write instead of a write and a flush each.
constexpr auto kFlushDelay = std::chrono::milliseconds(100);
// A backlog this large is written at once, without waiting for the delay.
constexpr qsizetype kFlushBytes = 64 * 1024;

QString logFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Ostrovid");
}

struct LogState
{
    std::mutex mutex;
    std::condition_variable wake;
    QFile file;
    QString filePath; // what file was opened as
    std::deque<QString> captured;
    // Stamped lines not yet written, and the log file they belong to.
    QByteArray pending;
    QString pendingPath;
    std::thread flusher;
    bool stopping = false;
    // The stamp text of the second last used, rebuilt only when the second changes.
    time_t stampSecond = -1;
    QByteArray stampText;

    ~LogState()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (flusher.joinable())
            flusher.join();
        std::lock_guard lock(mutex);
        writePending();
    }

    // Caller holds the lock.
    bool openFile(const QString& path)
    {
        if (file.isOpen() && filePath == path)
            return true;
        file.close();
        filePath.clear();
        QDir().mkpath(QFileInfo(path).path());
        // A symbolic link in the log's place is not followed: whoever planted it would have us
        // append to a file of their choice.
        int fd = -1;
        do
            fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return false;
        if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        filePath = path;
        return true;
    }

    // Caller holds the lock.
    void rotateIfLarge()
    {
        if (file.size() < cDebugLog::kMaxFileBytes)
            return;
        const QString path = filePath;
        file.close();
        filePath.clear();
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
        openFile(path);
    }

    // Caller holds the lock.
    void writePending()
    {
        if (pending.isEmpty())
            return;
        if (openFile(pendingPath)) {
            rotateIfLarge();
            file.write(pending);
            file.flush();
        }
        pending.clear();
    }

    // Caller holds the lock.
    void appendStamp()
    {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
        const time_t second = time_t(ms / 1000);
        if (second != stampSecond) {
            tm local{};
            localtime_r(&second, &local);
            char text[32];
            strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
            stampText = text;
            stampSecond = second;
        }
        char millis[8];
        snprintf(millis, sizeof millis, ".%03d ", int(ms % 1000));
        pending += stampText;
        pending += millis;
    }

    // Caller holds the lock.
    void startFlusher()
    {
        if (flusher.joinable())
            return;
        flusher = std::thread([this] {
            std::unique_lock lock(mutex);
            while (!stopping) {
                wake.wait(lock, [this] { return stopping || !pending.isEmpty(); });
                // Lines written meanwhile join this write.
                wake.wait_for(lock, kFlushDelay, [this] { return stopping; });
                writePending();
            }
        });
    }
};

LogState& state()
{
    static LogState s;
    return s;
}

} // namespace

void cDebugLog::Write_to_log(const QString& line)
{
    // The folder follows the environment, so that a change of the data folder takes effect at once.
    const QString path = LogFilePath();
    const QByteArray text = line.toUtf8();
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.captured.push_back(line);
    if (s.captured.size() > size_t(kCaptureLines))
        s.captured.pop_front();
    if (path != s.pendingPath) {
        s.writePending();
        s.pendingPath = path;
    }
    const bool wasEmpty = s.pending.isEmpty();
    s.appendStamp();
    s.pending += text;
    s.pending += '\n';
    if (s.pending.size() >= kFlushBytes || s.stopping) {
        s.writePending();
        return;
    }
    s.startFlusher();
    if (wasEmpty)
        s.wake.notify_one();
}

void cDebugLog::Flush()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.writePending();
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
