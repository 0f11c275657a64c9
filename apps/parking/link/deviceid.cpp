#include "apps/parking/link/deviceid.h"

#include "apps/parking/link/getfile.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

namespace {

// The value of a key in a section of an INI text, as written (an INI reader would split it at
// commas); null when the key is missing.
QString iniValue(const QByteArray& text, const QString& section, const QString& key)
{
    QString current;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || current != section || line.left(eq).trimmed() != key)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return value.isNull() ? QStringLiteral("") : value;
    }
    return QString();
}

} // namespace

QString readDeviceId(const QString& address, const QString& fallback, const DeviceIdRetry& retry)
{
    // The temporary file is made and kept open here, so its name is never free for another to take.
    QTemporaryFile temp;
    if (!temp.open())
        return fallback;
    bool fetched = false;
    QElapsedTimer clock;
    clock.start();
    while (!fetched && clock.elapsed() < retry.totalMs) {
        if (retry.giveUp && retry.giveUp())
            break;
        temp.resize(0);
        temp.seek(0);
        GetFile transfer(address, temp.fileName());
        fetched = transfer.getInto(QLatin1String(kRecorderSettingsPath), temp);
        if (!fetched && retry.pauseMs > 0) {
            if (retry.pause)
                retry.pause(retry.pauseMs);
            else
                QThread::msleep(ulong(retry.pauseMs));
        }
    }
    if (!fetched)
        return fallback;
    temp.flush();
    temp.seek(0);
    const QString id = iniValue(temp.readAll(), QStringLiteral("common"), QStringLiteral("deviceid"));
    return id.isNull() ? fallback : id;
}
