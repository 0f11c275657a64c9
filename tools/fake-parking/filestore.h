#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// The recorder's files served over the file-transfer port, by recorder path. A file may be made
// visible only some time after it is stored (a photo written after its pass).
class cParkingFileStore
{
public:
    void put(const QString& path, const QByteArray& bytes, qint64 visibleAtMs = 0);
    // The file when it exists and is visible at the given time (ms since the epoch).
    std::optional<QByteArray> get(const QString& path, qint64 nowMs) const;
    bool contains(const QString& path) const;

private:
    struct Entry
    {
        QByteArray bytes;
        qint64 visibleAtMs = 0;
    };
    mutable std::mutex mMutex;
    QHash<QString, Entry> mFiles;
};
