/*
 * Gives typed access to a key/value store: a getter builds a key, reads it through value() with a
 * default and converts the result, and its setter writes the same key. Lists are kept as arrays of
 * one-item elements that pass through readList and writeList, and a write replaces the whole array
 * under ScopedLock. The setters for the latest file, folder, device or template read the list,
 * move the new entry to the front and store it again, holding the lock from the read to the write.
 * Getters therefore have to tolerate missing keys, odd stored counts and paths that no longer
 * exist.
 */
#include "settings/ovsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>

namespace {

// MRUTemplates visits at most this many elements whatever it is asked for, while readList falls
// back to it only when the caller's limit is zero or negative.
constexpr int kMaxStoredListItems = 100;
// Old entries carried over when a new one goes in front, so such a list is stored with up to 11
// entries: ten old ones and the new one.
constexpr int kRecentListHead = 10;

QString homeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

// A key that was never stored and one stored as an empty text both end here as the home folder, so
// callers do not get an empty path for either.
QString orHome(const QString& path)
{
    return path.isEmpty() ? homeFolder() : path;
}

QString programFolder()
{
    // applicationDirPath() needs a living application object, and settings may be asked for before
    // one is created.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application the folder comes from the link Linux keeps to the running executable.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

bool isExistingFile(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo follows symbolic links, so a link to a folder is refused and a dangling link
    // counts as missing.
    return info.exists() && !info.isDir();
}

// None keeps a stored text as it is, even when empty. Exists drops texts that name nothing on disk
// but accepts folders as well as files, which the folder list depends on.
enum class Check
{
    None,
    Exists
};

// Reads the first `limit` elements of a one-item array (limit 0 means 100); the stored size is
// read from the file and bounded like any other outside count.
QStringList readList(const QString& array, const QString& item, int limit, Check check)
{
    // The caller's limit bounds the stored count, which is not believed beyond it.
    if (limit <= 0)
        limit = kMaxStoredListItems;
    QStringList list;
    const int stored = OVSettings::beginReadArray(array, true);
    // A negative stored count becomes 0, and 5000 stored with a limit of 10 becomes 10. The limit
    // counts elements visited, not kept: if three of those ten are gone from disk, seven come back
    // even when more are stored further on.
    const int count = qBound(0, stored, limit);
    for (int i = 0; i < count; ++i) {
        OVSettings::setArrayIndex(i, true);
        const QString text = OVSettings::value(item, QVariant(), true).toString();
        if (check == Check::None || QFileInfo::exists(text))
            list.append(text);
    }
    OVSettings::endArray(true);
    return list;
}

// Replaces a stored array as one step for everyone who takes the same lock. Callers such as
// setLastOpennedVRCFile already hold a ScopedLock when they get here, so the lock has to allow
// being taken again by its holder.
void writeList(const QString& array, const QString& item, const QStringList& list)
{
    OVSettings::ScopedLock lock;
    // Clears the old elements first: writing three entries over ten would otherwise leave seven
    // stale ones in the store.
    OVSettings::remove(array, true);
    OVSettings::beginWriteArray(array, int(list.size()), true);
    for (int i = 0; i < list.size(); ++i) {
        OVSettings::setArrayIndex(i, true);
        OVSettings::setValue(item, list.at(i), true);
    }
    OVSettings::endArray(true);
}

// An empty result means the number has no text of its own, and events() leaves such numbers out.
// The defaults for 128 to 131 are reached through event() only, because events() does not visit
// that range. The second argument of tr() is part of the translation lookup, so changing it loses
// existing translations.
QString defaultEventText(int number)
{
    if (number >= 128 && number <= 131)
        return QObject::tr("Channel Subtitles", "ovsettings");
    if (number == 254)
        return QObject::tr("Sensor Subtitles", "ovsettings");
    if (number == 255)
        return QObject::tr("System Subtitles", "ovsettings");
    return {};
}

QString eventKey(int number)
{
    return QStringLiteral("Events/Event_%1").arg(number);
}

// The key argument is a pattern whose %1 takes the type, so each type has its own last path and
// its own recent list.
void updateTemplateList(const QString& key, const QString& type, const QString& path)
{
    OVSettings::ScopedLock lock;
    OVSettings::setValue(key.arg(type), path, true);
    // The last path is stored even if no such file exists, but only an existing file enters the
    // recent list; a folder or missing file leaves that list untouched.
    if (!isExistingFile(path))
        return;
    // Limit 0 reads up to 100 entries and skips vanished files, so storing the result also prunes
    // them. Removing the path before prepending keeps it unique: a, b, c with b chosen becomes b,
    // a, c.
    QStringList list = OVSettings::MRUTemplates(type, 0);
    list.removeAll(path);
    list.prepend(path);
    // setMRUTemplates is private; the element layout is the same as the public lists'.
    writeList(QStringLiteral("MRUTemplates(%1)").arg(type), QStringLiteral("Template"), list);
}

} // namespace

QString OVSettings::lastOpennedTemplate(const QString& type)
{
    return orHome(value(QStringLiteral("LastOpennedTemplate(%1)").arg(type), QString(), true).toString());
}

void OVSettings::setLastOpennedTemplate(const QString& type, const QString& path)
{
    updateTemplateList(QStringLiteral("LastOpennedTemplate(%1)"), type, path);
}

QString OVSettings::lastSavedTemplate(const QString& type)
{
    return orHome(value(QStringLiteral("LastSavedTemplate(%1)").arg(type), QString(), true).toString());
}

void OVSettings::setLastSavedTemplate(const QString& type, const QString& path)
{
    updateTemplateList(QStringLiteral("LastSavedTemplate(%1)"), type, path);
}

QString OVSettings::lastOpennedJPEGDir()
{
    return orHome(value(QStringLiteral("LastOpennedJPEGDir"), QString(), true).toString());
}

void OVSettings::setLastOpennedJPEGDir(const QString& path)
{
    setValue(QStringLiteral("LastOpennedJPEGDir"), path, true);
}

QString OVSettings::lastOpennedVideoDir()
{
    return orHome(value(QStringLiteral("LastOpennedVideoDir"), QString(), true).toString());
}

void OVSettings::setLastOpennedVideoDir(const QString& path)
{
    setValue(QStringLiteral("LastOpennedVideoDir"), path, true);
}

// Only the exact text "true" counts, so a missing key, "1" or "True" all read as not saved.
bool OVSettings::hasFirstSave(const QString& type)
{
    return value(QStringLiteral("FirstSave(%1)").arg(type), QVariant(), true).toString() ==
           QLatin1String("true");
}

void OVSettings::setFirstSave(const QString& type, bool saved)
{
    setValue(QStringLiteral("FirstSave(%1)").arg(type),
             saved ? QStringLiteral("true") : QStringLiteral("false"), true);
}

int OVSettings::engineType()
{
    // Upper-casing makes the match ignore case, so "gl" gives 2. An unknown text gives 0, the same
    // as the default "QT".
    const QString engine =
        value(QStringLiteral("EngineType"), QStringLiteral("QT"), true).toString().toUpper();
    if (engine == QLatin1String("SDL"))
        return 1;
    if (engine == QLatin1String("GL"))
        return 2;
    if (engine == QLatin1String("DX"))
        return 3;
    return 0;
}

bool OVSettings::showSubtitle(const QString& name)
{
    static const QStringList shownByDefault = {QStringLiteral("SourceName"), QStringLiteral("ChannelName"),
                                               QStringLiteral("Operation"), QStringLiteral("SourceTime")};
    // The default depends on the name: the four listed subtitles show until they are turned off,
    // all others stay hidden until they are turned on.
    const QString fallback = shownByDefault.contains(name) ? QStringLiteral("true") : QStringLiteral("false");
    return value(QStringLiteral("Subtitles/%1").arg(name), fallback, true).toString() ==
           QLatin1String("true");
}

void OVSettings::setShowSubtitle(const QString& name, bool show)
{
    setValue(QStringLiteral("Subtitles/%1").arg(name),
             show ? QStringLiteral("true") : QStringLiteral("false"), true);
}

QString OVSettings::event(int number)
{
    return value(eventKey(number), defaultEventText(number), true).toString();
}

void OVSettings::setEvent(int number, const QString& text)
{
    // Texts for these two numbers are dropped silently, so a caller gets no sign that nothing was
    // stored.
    if (number == 254 || number == 255)
        return;
    setValue(eventKey(number), text, true);
}

void OVSettings::removeEvent(int number)
{
    remove(eventKey(number), true);
}

// Maps event numbers to their texts, with stored texts taking precedence over the defaults.
// Numbers outside the two scanned ranges, such as 128 to 145, 252 and 253, do not appear even if a
// text is stored for them.
QMap<int, QString> OVSettings::events()
{
    // Held over the whole scan so that a writer using the same lock cannot change entries halfway
    // through.
    ScopedLock lock;
    QMap<int, QString> result;
    auto collect = [&result](int from, int to) {
        for (int n = from; n <= to; ++n) {
            const QString text = event(n);
            if (!text.isEmpty())
                result.insert(n, text);
        }
    };
    collect(18, 127);
    collect(146, 251);
    // These two are inserted without the empty check, so callers find both keys in the map in any
    // case.
    result.insert(254, event(254));
    result.insert(255, event(255));
    return result;
}

int OVSettings::eventShowTime(int number)
{
    // Event 255 stays for 5 by default and the others for 3. The number is part of the key, so
    // each event has its own time.
    return value(QStringLiteral("Events/ShowTime(%1)").arg(number), number == 255 ? 5 : 3, true).toInt();
}

void OVSettings::setEventShowTime(int number, int seconds)
{
    setValue(QStringLiteral("Events/ShowTime(%1)").arg(number), seconds, true);
}

int OVSettings::defaultVideoChannelCount()
{
    // The 4 does not cover a damaged entry: toInt() turns a text that is not a number into 0.
    return value(QStringLiteral("defaultVideoChannelCount"), 4, true).toInt();
}

void OVSettings::setDefaultVideoChannelCount(int count)
{
    setValue(QStringLiteral("defaultVideoChannelCount"), count, true);
}

int OVSettings::defaultSoundChannelCount()
{
    return value(QStringLiteral("defaultSoundChannelCount"), 2, true).toInt();
}

void OVSettings::setDefaultSoundChannelCount(int count)
{
    setValue(QStringLiteral("defaultSoundChannelCount"), count, true);
}

QString OVSettings::karn3Setup()
{
    // The default path is worked out on each call, even when a stored one is then used, and points
    // beside the running executable.
    return value(QStringLiteral("karn3SetupProgram"), programFolder() + QStringLiteral("/karnsetup"), true)
        .toString();
}

void OVSettings::setKarn3Setup(const QString& path)
{
    setValue(QStringLiteral("karn3SetupProgram"), path, true);
}

// The two directions have separate keys and defaults of opposite sign, forward negative and
// backward positive. A stored number is returned with its own sign, so callers must not negate it
// for the direction.
int OVSettings::jumpDelay(bool forward)
{
    if (forward)
        return value(QStringLiteral("ControlPanelForwardDelay"), -2000, true).toInt();
    return value(QStringLiteral("ControlPanelBackwardDelay"), 2000, true).toInt();
}

QString OVSettings::softVersion()
{
    // The last argument is false here, unlike for the other keys in this code, and setSoftVersion
    // must pass the same or the two would not meet.
    return value(QStringLiteral("softVersion"), QStringLiteral("NOT SET"), false).toString();
}

void OVSettings::setSoftVersion(const QString& version)
{
    setValue(QStringLiteral("softVersion"), version, false);
}

QString OVSettings::audioAutput()
{
    // The stored key is spelled differently from the method; changing it would orphan values
    // already saved.
    return value(QStringLiteral("audioOutput"), QStringLiteral("OpenAL"), true).toString();
}

void OVSettings::setAudioAutput(const QString& output)
{
    setValue(QStringLiteral("audioOutput"), output, true);
}

QStringList OVSettings::MRUTemplates(const QString& type, int limit)
{
    QStringList list;
    const int stored = beginReadArray(QStringLiteral("MRUTemplates(%1)").arg(type), true);
    const int count = qBound(0, stored, kMaxStoredListItems);
    for (int i = 0; i < count; ++i) {
        // Here the limit counts entries kept, unlike in readList. With limit 3 and a, a missing
        // file, c, d stored, the result is a, c, d, where readList would stop at a, c. The break
        // still passes through endArray below.
        if (limit > 0 && list.size() >= limit)
            break;
        setArrayIndex(i, true);
        const QString path = value(QStringLiteral("Template"), QVariant(), true).toString();
        if (isExistingFile(path))
            list.append(path);
    }
    endArray(true);
    return list;
}

void OVSettings::setMRUTemplates(const QString& type, const QStringList& list)
{
    writeList(QStringLiteral("MRUTemplates(%1)").arg(type), QStringLiteral("Template"), list);
}

QStringList OVSettings::MRUVRCFiles(int limit)
{
    return readList(QStringLiteral("MRUVRCFiles"), QStringLiteral("FileName"), limit, Check::Exists);
}

void OVSettings::setMRUVRCFiles(const QStringList& list)
{
    writeList(QStringLiteral("MRUVRCFiles"), QStringLiteral("FileName"), list);
}

QStringList OVSettings::MRUVRCDirs(int limit)
{
    return readList(QStringLiteral("MRUVRCDirs"), QStringLiteral("DirName"), limit, Check::Exists);
}

void OVSettings::setMRUVRCDirs(const QStringList& list)
{
    writeList(QStringLiteral("MRUVRCDirs"), QStringLiteral("DirName"), list);
}

QStringList OVSettings::MRUVRCDevices(int limit)
{
    // Device names are not paths, so they come back without a check on disk.
    return readList(QStringLiteral("MRUVRCDevices"), QStringLiteral("DeviceName"), limit, Check::None);
}

void OVSettings::setMRUVRCDevices(const QStringList& list)
{
    writeList(QStringLiteral("MRUVRCDevices"), QStringLiteral("DeviceName"), list);
}

QStringList OVSettings::MRUVRCDisks(int limit)
{
    // The item name "DskName" must match the one used for writing, or the list would read back as
    // empty texts.
    return readList(QStringLiteral("MRUVRCDisks"), QStringLiteral("DskName"), limit, Check::None);
}

void OVSettings::setMRUVRCDisks(const QStringList& list)
{
    writeList(QStringLiteral("MRUVRCDisks"), QStringLiteral("DskName"), list);
}

void OVSettings::setLastOpennedVRCFile(const QString& path)
{
    // Covers reading, changing and storing the list; without it two writers could each read the
    // old list and the later one would lose the other's entry.
    ScopedLock lock;
    // Files that have vanished drop out here. The new path itself is not checked, so a missing
    // file is stored but filtered out at the next read.
    QStringList list = MRUVRCFiles(kRecentListHead);
    list.removeAll(path);
    list.prepend(path);
    setMRUVRCFiles(list);
}

void OVSettings::setLastOpennedVRCDir(const QString& path)
{
    ScopedLock lock;
    QStringList list = MRUVRCDirs(kRecentListHead);
    list.removeAll(path);
    list.prepend(path);
    setMRUVRCDirs(list);
}

void OVSettings::setLastOpennedVRCDevice(const QString& address)
{
    ScopedLock lock;
    // Lower case makes one address written in two ways count as one entry. Entries stored in mixed
    // case through setMRUVRCDevices are not matched, since removeAll compares exactly.
    const QString device = address.toLower();
    QStringList list = MRUVRCDevices(kRecentListHead);
    list.removeAll(device);
    list.prepend(device);
    setMRUVRCDevices(list);
}
