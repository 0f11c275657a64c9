/*
 * Posts the item to the application object's event queue, so even a GUI-thread caller returns
 * before Run starts.
 */
#include "viewer/engine/uirequests.h"

#include "devicelogin/modaluiitem.h"

#include <QCoreApplication>
#include <QMetaObject>

void runUIRequest(CModalUIItem* item)
{
    if (!item)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        delete item;
        return;
    }
    QMetaObject::invokeMethod(app, [item] { item->Run(); }, Qt::QueuedConnection);
}
