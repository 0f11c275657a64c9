/*
 * Recognises live sources, parses camera commands and keeps a source's login requests to one at a
 * time. The gate's flag is set in the submitting thread and cleared in the application's thread
 * once the request has run.
 */
#include "viewer/engine/livecontrol.h"

#include "viewer/engine/enginesource.h"

#include "devicelogin/modaluiitem.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

namespace livecontrol {

bool IsLive(const TEngineSourceKey& key)
{
    return key.source == QLatin1String("vrc3.online");
}

bool PtzCommand(const QVariant& command, SPTZCommand& out)
{
    if (!command.canConvert<QStringList>())
        return false;
    const QStringList words = command.toStringList();
    if (words.size() != 4 || words[0] != QLatin1String("PTZ"))
        return false;
    // The numbers are collected first, so a bad word leaves out untouched: "PTZ", "10", "-5", "0"
    // gives 10, -5, 0, while "1.5" is refused.
    int32_t numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = words[i + 1].trimmed().toInt(&ok, 10);
        if (!ok)
            return false;
    }
    out.arg1 = numbers[0];
    out.arg2 = numbers[1];
    out.arg3 = numbers[2];
    return true;
}

} // namespace livecontrol

cLoginRequestGate::cLoginRequestGate() : mOpen(std::make_shared<std::atomic<bool>>(false)) {}

cLoginRequestGate::~cLoginRequestGate() = default;

void cLoginRequestGate::Submit(CModalUIItem* item)
{
    if (!item)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // The exchange tests and sets the flag in one step, so two threads cannot both find it clear.
    if (!app || mOpen->exchange(true)) {
        // Nobody to answer it, or the user is being asked already: the item answers nothing.
        delete item;
        return;
    }
    // The queued call holds its own reference to the flag, because the gate may be gone when it
    // runs.
    std::shared_ptr<std::atomic<bool>> open = mOpen;
    QMetaObject::invokeMethod(
        app,
        [item, open] {
            item->Run(); // deletes the item
            open->store(false);
        },
        Qt::QueuedConnection);
}
