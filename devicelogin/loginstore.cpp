/*
 * Keeps the remembered logins in a process-wide list and merges the settings array into it before
 * each lookup, removal or store. Saving rewrites the whole array from the list. Digests pass
 * through protectedtext both ways, with the url as context. The public functions call each other
 * while holding the settings lock, so that lock has to allow nesting within a thread.
 */
#include "devicelogin/loginstore.h"

#include "settings/ovsettings.h"
#include "devicelogin/protectedtext.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kArray = QStringLiteral("Authorization/Logins");
// More elements than any user remembers; a larger stored size is not believed.
constexpr int kMaxStoredLogins = 4096;

// Entries with remember = 0 stay here too: lookups find them, saving skips them.
QList<TDeviceLogin> gLogins;
// Protected digests that do not open here (another key); written back as they were, so that a
// key that went missing for a while does not wipe the user's logins.
QHash<QString, QString> gSealedElsewhere;

QString entryKey(const TDeviceLogin& l)
{
    // The level contains no space, so the first space ends it and different entries cannot share a
    // key.
    return QString::number(l.level) + QLatin1Char(' ') + l.url;
}

bool sameEntry(const TDeviceLogin& a, const TDeviceLogin& b)
{
    return a.url == b.url && a.level == b.level;
}

QString readDigest(const TDeviceLogin& entry, const QString& stored)
{
    // A value without the prefix is taken as the digest itself; the next save passes it through
    // protect.
    if (!protectedtext::isProtected(stored))
        return stored;
    if (auto digest = protectedtext::unprotect(stored, entry.url.toUtf8())) {
        // Drops an older sealed copy, so that writtenDigest cannot bring it back.
        gSealedElsewhere.remove(entryKey(entry));
        return *digest;
    }
    gSealedElsewhere.insert(entryKey(entry), stored);
    return {};
}

QString writtenDigest(const TDeviceLogin& entry)
{
    if (entry.passwordDigest.isEmpty() && gSealedElsewhere.contains(entryKey(entry)))
        return gSealedElsewhere.value(entryKey(entry));
    if (auto sealed = protectedtext::protect(entry.passwordDigest, entry.url.toUtf8()))
        return *sealed;
    qWarning("devicelogin: no per-user key; the password of a remembered login is not stored");
    return {};
}

} // namespace

void LoadDeviceLogins()
{
    OVSettings::ScopedLock lock;
    const int stored = OVSettings::beginReadArray(kArray, true);
    // Limits the loop whatever the file says: -1 becomes 0 and 5000 becomes 4096.
    const int count = qBound(0, stored, kMaxStoredLogins);
    for (int i = 0; i < count; ++i) {
        OVSettings::setArrayIndex(i, true);
        TDeviceLogin entry;
        entry.remember = 1;
        entry.name = OVSettings::value(QStringLiteral("name"), QString(), true).toString();
        entry.url = OVSettings::value(QStringLiteral("url"), QString(), true).toString();
        entry.level = OVSettings::value(QStringLiteral("level"), 0, true).toInt();
        entry.login = OVSettings::value(QStringLiteral("login"), QString(), true).toString();
        // The url and level must be filled in before this call: the url is the context for opening
        // the digest, and both form the key under which an unopened one is kept.
        entry.passwordDigest =
            readDigest(entry, OVSettings::value(QStringLiteral("password"), QString(), true).toString());
        // Entries missing from the array are left in the list, which is how unremembered logins
        // survive a reload.
        auto it = std::find_if(gLogins.begin(), gLogins.end(),
                               [&entry](const TDeviceLogin& l) { return sameEntry(l, entry); });
        if (it != gLogins.end())
            *it = entry;
        else
            gLogins.append(entry);
    }
    OVSettings::endArray(true);
}

void SaveDeviceLogins()
{
    OVSettings::ScopedLock lock;
    OVSettings::remove(kArray, true);
    OVSettings::beginWriteArray(kArray, -1, true);
    int index = 0;
    for (const TDeviceLogin& entry : std::as_const(gLogins)) {
        if (entry.remember == 0)
            continue;
        // The index advances for written entries only, so a skipped one leaves no gap.
        OVSettings::setArrayIndex(index++, true);
        OVSettings::setValue(QStringLiteral("name"), entry.name, true);
        OVSettings::setValue(QStringLiteral("url"), entry.url, true);
        OVSettings::setValue(QStringLiteral("level"), entry.level, true);
        OVSettings::setValue(QStringLiteral("login"), entry.login, true);
        OVSettings::setValue(QStringLiteral("password"), writtenDigest(entry), true);
    }
    OVSettings::endArray(true);
    OVSettings::sync();
}

int FindDeviceLoginByName(TDeviceLogin& login)
{
    OVSettings::ScopedLock lock;
    LoadDeviceLogins();
    for (const TDeviceLogin& entry : std::as_const(gLogins)) {
        if (entry.name == login.name && entry.level == login.level) {
            login.login = entry.login;
            login.passwordDigest = entry.passwordDigest;
            return 1;
        }
    }
    return 0;
}

int FindDeviceLoginByUrl(TDeviceLogin& login)
{
    OVSettings::ScopedLock lock;
    LoadDeviceLogins();
    for (const TDeviceLogin& entry : std::as_const(gLogins)) {
        // An entry whose digest did not open here has nothing to give.
        if (sameEntry(entry, login) && !entry.passwordDigest.isEmpty()) {
            login.login = entry.login;
            login.passwordDigest = entry.passwordDigest;
            return 1;
        }
    }
    return 0;
}

void RemoveDeviceLogin(const TDeviceLogin& login)
{
    OVSettings::ScopedLock lock;
    LoadDeviceLogins();
    // Loading and storing keep at most one entry per url and level, so erasing the first match is
    // enough.
    auto it = std::find_if(gLogins.begin(), gLogins.end(),
                           [&login](const TDeviceLogin& l) { return sameEntry(l, login); });
    if (it != gLogins.end()) {
        // Otherwise a later entry with the same key and an empty digest would be saved with the
        // old sealed password.
        gSealedElsewhere.remove(entryKey(*it));
        gLogins.erase(it);
    }
    SaveDeviceLogins();
}

void StoreDeviceLogin(const TDeviceLogin& login)
{
    OVSettings::ScopedLock lock;
    // This also takes the old entry out of the array; left there, it would overwrite the new
    // record at the next load.
    RemoveDeviceLogin(login);
    gLogins.append(login);
    SaveDeviceLogins();
}

void ForgetDeviceLogins()
{
    OVSettings::ScopedLock lock;
    gLogins.clear();
    gSealedElsewhere.clear();
}
