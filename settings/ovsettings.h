#pragma once

#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#if defined(OVSETTINGS_BUILD)
#define OVSETTINGS_EXPORT Q_DECL_EXPORT
#else
#define OVSETTINGS_EXPORT Q_DECL_IMPORT
#endif

// The suite's settings: a static facade over the per-user INI file (organisation "Orb",
// application "Ostrovid") and the "Ostrovid.ini" of the running program's folder. The flag
// `global` selects the per-user file when true and the program-folder file when false.
//
// Every operation runs under one process-wide lock, so the GUI thread and brick threads may call
// it at once. An array sequence (beginReadArray/beginWriteArray ... endArray) holds that lock
// from its begin to its end on the calling thread; a caller that needs several calls to stay
// together (read, change, write back) holds an OVSettings::ScopedLock around them.
class OVSETTINGS_EXPORT OVSettings : public QSettings
{
public:
    ~OVSettings() override;

    class OVSETTINGS_EXPORT ScopedLock
    {
    public:
        ScopedLock();
        ~ScopedLock();
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
    };

    // Generic access.
    static QVariant value(const QString& key, const QVariant& defaultValue = QVariant(), bool global = true);
    static void setValue(const QString& key, const QVariant& value, bool global = true);
    static void remove(const QString& key, bool global = true);
    static int beginReadArray(const QString& prefix, bool global = true);
    static void beginWriteArray(const QString& prefix, int size = -1, bool global = true);
    static void setArrayIndex(int i, bool global = true);
    static void endArray(bool global = true);
    static void sync();
    static QString configPath(bool global = true);
    static QString fontMapCachePath();

    // Writes both files and deletes the two instances; runs by itself when the application
    // object is destroyed and when the library is unloaded. A later call opens them again.
    static void shutdown();

    // Named settings.
    static QString lastOpennedTemplate(const QString& type);
    static void setLastOpennedTemplate(const QString& type, const QString& path);
    static QString lastSavedTemplate(const QString& type);
    static void setLastSavedTemplate(const QString& type, const QString& path);
    static QString lastOpennedJPEGDir();
    static void setLastOpennedJPEGDir(const QString& path);
    static QString lastOpennedVideoDir();
    static void setLastOpennedVideoDir(const QString& path);
    static bool hasFirstSave(const QString& type);
    static void setFirstSave(const QString& type, bool saved);
    static int engineType();
    static bool showSubtitle(const QString& name);
    static void setShowSubtitle(const QString& name, bool show);
    static QString event(int number);
    static void setEvent(int number, const QString& text);
    static void removeEvent(int number);
    static QMap<int, QString> events();
    static int eventShowTime(int number);
    static void setEventShowTime(int number, int seconds);
    static int defaultVideoChannelCount();
    static void setDefaultVideoChannelCount(int count);
    static int defaultSoundChannelCount();
    static void setDefaultSoundChannelCount(int count);
    static QString karn3Setup();
    static void setKarn3Setup(const QString& path);
    static int jumpDelay(bool forward);
    static QString softVersion();
    static void setSoftVersion(const QString& version);
    static QString audioAutput();
    static void setAudioAutput(const QString& output);

    // Most-recently-used lists, newest first.
    static QStringList MRUTemplates(const QString& type, int limit);
    static QStringList MRUVRCFiles(int limit);
    static void setMRUVRCFiles(const QStringList& list);
    static QStringList MRUVRCDirs(int limit);
    static void setMRUVRCDirs(const QStringList& list);
    static QStringList MRUVRCDevices(int limit);
    static void setMRUVRCDevices(const QStringList& list);
    static QStringList MRUVRCDisks(int limit);
    static void setMRUVRCDisks(const QStringList& list);
    static void setLastOpennedVRCFile(const QString& path);
    static void setLastOpennedVRCDir(const QString& path);
    static void setLastOpennedVRCDevice(const QString& address);

protected:
    // Qt's deferred write arrives as an event in the owning thread; it takes the lock too.
    bool event(QEvent* e) override;

private:
    OVSettings();
    explicit OVSettings(const QString& fileName);

    static OVSettings* instance();
    static OVSettings* localInstance();
    static QSettings* selectInstance(bool global);
    static void setMRUTemplates(const QString& type, const QStringList& list);

    static OVSettings* mGlobalInstance;
    static OVSettings* mLocalInstance;
};
