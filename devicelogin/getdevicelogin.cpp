/*
 * Completes a login record, either through the dialog or from the remembered logins and then the
 * configured defaults. Both ways share one discovery client that supplies host names. It is
 * created on demand under a mutex and deleted by a Qt post routine when the application object
 * goes down.
 */
#include "devicelogin/devicelogin.h"

#include "devicelogin/logindialog.h"
#include "devicelogin/odadaptor.h"
#include "settings/ovsettings.h"

#include <QApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace {

QMutex gAdaptorLock;
cODAdaptor* gAdaptor = nullptr;

void dropAdaptor()
{
    QMutexLocker locker(&gAdaptorLock);
    delete gAdaptor;
    gAdaptor = nullptr;
}

} // namespace

cODAdaptor* DeviceLoginDiscovery()
{
    QMutexLocker locker(&gAdaptorLock);
    QCoreApplication* app = QCoreApplication::instance();
    // The client's timer and sockets belong to the thread that creates them, so other threads just
    // get what already exists.
    if (!gAdaptor && app && QThread::currentThread() == app->thread()) {
        gAdaptor = new cODAdaptor();
        qAddPostRoutine(dropAdaptor);
    }
    return gAdaptor;
}

int GetDeviceLogin(TDeviceLogin& login, bool askUser)
{
    cODAdaptor* adaptor = DeviceLoginDiscovery();
    if (askUser) {
        // Widgets need a QApplication and its thread; elsewhere the request ends like a cancelled
        // one.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
            QThread::currentThread() != QCoreApplication::instance()->thread())
            return 0;
        cDlg dialog(login, adaptor);
        return dialog.exec() == QDialog::Accepted ? 1 : 0;
    }
    if (login.name.isEmpty() && adaptor)
        login.name = adaptor->hostName(login.url);
    // A remembered login goes only to the address it was given for: a name reported over the
    // network could be claimed by any device.
    if (FindDeviceLoginByUrl(login))
        return 1;
    // Level 0 takes the live default, level 1 the archive one.
    const bool live = login.level <= 0;
    login.login = OVSettings::value(live ? QStringLiteral("Authorization/DefaultLiveLogin")
                                         : QStringLiteral("Authorization/DefaultArchiveLogin"),
                                    live ? QStringLiteral("guest") : QStringLiteral("admin"), true)
                      .toString();
    login.passwordDigest = HashPassword(QString());
    login.remember = 0;
    return 1;
}
