/*
 * Serves settings from two lazily opened INI files behind static functions, one per user and one
 * beside the program. Each call takes a process-wide recursive lock, picks an instance by the
 * `global` flag and forwards to QSettings. Array sequences keep the lock from begin to end, with a
 * per-thread depth to pair them. Shutdown syncs and deletes both instances, and the next access
 * opens them again.
 */
#include "settings/ovsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QThread>

OVSettings* OVSettings::mGlobalInstance = nullptr;
OVSettings* OVSettings::mLocalInstance = nullptr;

namespace {

// Defined before the unload guard below, so that it outlives the guard's last shutdown.
QRecursiveMutex gSettingsLock;

QRecursiveMutex& settingsLock()
{
    return gSettingsLock;
}

// Array sequences opened by this thread and not yet ended; each holds the lock once.
thread_local int tArrayDepth = 0;

// Read and written under the settings lock, by adopt and shutdown.
bool gPostRoutineRegistered = false;

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

void shutdownAtApplicationEnd()
{
    OVSettings::shutdown();
}

// The instances are plain objects without a parent: the application object may go away before
// a last caller does, and a parent would leave the static pointers dangling.
void adopt(QSettings* settings)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The first caller may be a worker thread. Qt delivers an object's events in the thread it
        // belongs to, so the instance moves to the application's thread, whose event loop then
        // handles the deferred writes.
        if (settings->thread() != app->thread())
            settings->moveToThread(app->thread());
        if (!gPostRoutineRegistered) {
            qAddPostRoutine(shutdownAtApplicationEnd);
            gPostRoutineRegistered = true;
        }
    }
}

// Covers instances opened without an application object, for which no post routine was registered,
// and those opened again after it ran.
struct UnloadGuard
{
    ~UnloadGuard() { OVSettings::shutdown(); }
} gUnloadGuard;

} // namespace

OVSettings::ScopedLock::ScopedLock()
{
    settingsLock().lock();
}

OVSettings::ScopedLock::~ScopedLock()
{
    settingsLock().unlock();
}

OVSettings::OVSettings()
    : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orb"), QStringLiteral("Ostrovid"))
{
}

OVSettings::OVSettings(const QString& fileName) : QSettings(fileName, QSettings::IniFormat) {}

OVSettings::~OVSettings() = default;

bool OVSettings::event(QEvent* e)
{
    // Must be the same lock as the static functions use, or a deferred write could run in the
    // middle of another thread's array sequence.
    QMutexLocker locker(&settingsLock());
    return QSettings::event(e);
}

OVSettings* OVSettings::instance()
{
    QMutexLocker locker(&settingsLock());
    if (!mGlobalInstance) {
        mGlobalInstance = new OVSettings();
        adopt(mGlobalInstance);
    }
    return mGlobalInstance;
}

OVSettings* OVSettings::localInstance()
{
    QMutexLocker locker(&settingsLock());
    if (!mLocalInstance) {
        // Assigned before adopt and under the lock, so two threads can't each create an instance
        // for the same file.
        mLocalInstance = new OVSettings(programFolder() + QStringLiteral("/Ostrovid.ini"));
        adopt(mLocalInstance);
    }
    return mLocalInstance;
}

// Returns the base type on purpose: through a QSettings pointer, setValue or remove reaches the
// member function, while through OVSettings the static function of that name would hide it.
QSettings* OVSettings::selectInstance(bool global)
{
    return global ? static_cast<QSettings*>(instance()) : static_cast<QSettings*>(localInstance());
}

void OVSettings::shutdown()
{
    QMutexLocker locker(&settingsLock());
    for (OVSettings** slot : {&mLocalInstance, &mGlobalInstance}) {
        if (OVSettings* s = *slot) {
            *slot = nullptr;
            // The qualified call is needed because OVSettings::sync() fetches both instances
            // through their accessors and would create a new one for the slot just cleared.
            s->QSettings::sync();
            delete s;
        }
    }
    // Lets the next instance opened under an application object register the post routine again.
    gPostRoutineRegistered = false;
}

QVariant OVSettings::value(const QString& key, const QVariant& defaultValue, bool global)
{
    QMutexLocker locker(&settingsLock());
    QVariant result;
    if (!global)
        result = localInstance()->QSettings::value(key, defaultValue);
    // The per-user file backs up the program's: with `global` false it is asked when the key is
    // missing locally and defaultValue is invalid, since a valid default already counts as a
    // result.
    if (!result.isValid())
        result = instance()->QSettings::value(key, defaultValue);
    return result;
}

void OVSettings::setValue(const QString& key, const QVariant& value, bool global)
{
    QMutexLocker locker(&settingsLock());
    selectInstance(global)->setValue(key, value);
}

void OVSettings::remove(const QString& key, bool global)
{
    QMutexLocker locker(&settingsLock());
    selectInstance(global)->remove(key);
}

int OVSettings::beginReadArray(const QString& prefix, bool global)
{
    // Deliberately still held on return; the matching endArray on the same thread releases it.
    // Other threads wait until then, so every begin needs its end, even on early exits.
    settingsLock().lock();
    ++tArrayDepth;
    return selectInstance(global)->beginReadArray(prefix);
}

void OVSettings::beginWriteArray(const QString& prefix, int size, bool global)
{
    settingsLock().lock();
    ++tArrayDepth;
    selectInstance(global)->beginWriteArray(prefix, size);
}

void OVSettings::setArrayIndex(int i, bool global)
{
    QMutexLocker locker(&settingsLock());
    selectInstance(global)->setArrayIndex(i);
}

void OVSettings::endArray(bool global)
{
    {
        // For an open sequence this raises the lock from one hold to two; leaving the block brings
        // it back to the one taken by begin.
        QMutexLocker locker(&settingsLock());
        selectInstance(global)->endArray();
    }
    // Without this check, an endArray with no open sequence would unlock a mutex this thread
    // doesn't hold.
    if (tArrayDepth > 0) {
        --tArrayDepth;
        settingsLock().unlock();
    }
}

void OVSettings::sync()
{
    // Fetching the instances opens any file not yet in use, so this call may create both objects.
    QMutexLocker locker(&settingsLock());
    localInstance()->QSettings::sync();
    instance()->QSettings::sync();
}

QString OVSettings::configPath(bool global)
{
    QMutexLocker locker(&settingsLock());
    return QFileInfo(selectInstance(global)->fileName()).absolutePath();
}

QString OVSettings::fontMapCachePath()
{
    // Just builds the path next to the per-user file; nothing is created on disk here.
    return configPath(true) + QDir::separator() + QStringLiteral("FontCache");
}
