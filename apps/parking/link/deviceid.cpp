#include "apps/parking/link/deviceid.h"

#include "apps/parking/link/getfile.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryFile>
#include <QThread>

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
    const QSettings ini(temp.fileName(), QSettings::IniFormat);
    return ini.value(QStringLiteral("common/deviceid"), fallback).toString();
}
