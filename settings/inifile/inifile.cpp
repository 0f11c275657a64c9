/*
 * Reads and writes settings as section/key pairs kept in two INI files that all CIniFile objects
 * share. The first construction opens both files, and later ones just raise a count. A read tries
 * the program folder's file, then the user's, then falls back to the caller's default; writes go
 * to the user's file. The shared state sits behind a recursive lock because reads and writes call
 * each other while holding it.
 */
#include "settings/inifile/inifile.h"

#include "settings/inifile/iniescape.h"
#include "settings/inifile/platformfolders.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <memory>
#include <mutex>

namespace {

// A stored value equal to this reads as missing.
constexpr char kMissingMarker[] = "{194D8616-8B70-4903-B994-9E97AB193D97}";

// The settings objects outlive the CIniFile objects: when the count reaches 0 they are synced but
// kept, and the next construction uses them again.
struct TShared
{
    std::recursive_mutex lock;
    std::unique_ptr<QSettings> user;
    std::unique_ptr<QSettings> program;
    int constructions = 0;
    QString userFolderOverride;
    QString programFolderOverride;
};

// Shared by every CIniFile of the process and deliberately never destroyed: its settings objects
// must not be torn down after Qt's own globals at exit.
TShared& shared()
{
    static TShared* s = std::make_unique<TShared>().release();
    return *s;
}

QByteArray fullKey(const QByteArray& section, const QByteArray& key)
{
    // An empty section becomes "default", so key "size" without a section is stored as
    // "default/size".
    return (section.isEmpty() ? QByteArray("default") : section) + '/' + key;
}

// The stored text, or the marker when the file has none.
QByteArray storedText(QSettings& settings, const QByteArray& key)
{
    // Passing the marker as the default separates a missing key from one stored with empty text.
    const QVariant v = settings.value(QString::fromLatin1(key), QString::fromLatin1(kMissingMarker));
    // An unquoted value with commas reads as a list; it was one text in the file.
    const QString text =
        v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    return text.toLatin1();
}

} // namespace

QString CIniFile::UserFilePath()
{
    const QString folder =
        shared().userFolderOverride.isEmpty() ? platformfolders::localAppData() : shared().userFolderOverride;
    return folder + QStringLiteral("/Ostrovid/settings.ini");
}

QString CIniFile::ProgramFilePath()
{
    const QString folder = shared().programFolderOverride.isEmpty() ? platformfolders::programFolder()
                                                                    : shared().programFolderOverride;
    return folder + QStringLiteral("/settings.ini");
}

void CIniFile::UseFolders(const QString& userDataFolder, const QString& programFolder)
{
    TShared& s = shared();
    std::lock_guard lock(s.lock);
    // Pending writes must reach the old file before its object is dropped. The program copy is
    // never written through this class, so it needs no sync.
    if (s.user)
        s.user->sync();
    s.user.reset();
    s.program.reset();
    s.constructions = 0;
    s.userFolderOverride = userDataFolder;
    s.programFolderOverride = programFolder;
}

void CIniFile::Open()
{
    TShared& s = shared();
    if (!s.user) {
        const QString userFile = UserFilePath();
        const QString programFile = ProgramFilePath();
        // QFile::copy doesn't create folders, so the path has to exist first. The copy must also
        // come before the QSettings object is built, so that it loads the copied values.
        QDir().mkpath(QFileInfo(userFile).absolutePath());
        if (!QFile::exists(userFile) && QFile::exists(programFile))
            QFile::copy(programFile, userFile);
        // Without either file the defaults apply and are written to a new user file.
        s.user = std::make_unique<QSettings>(userFile, QSettings::IniFormat);
        s.program = std::make_unique<QSettings>(programFile, QSettings::IniFormat);
    }
    ++s.constructions;
}

CIniFile::CIniFile(const QByteArray& section) : mSection(section)
{
    // The lock covers both opening and fetching the pointer, so the two can't be split by a
    // UseFolders call on another thread.
    std::lock_guard lock(shared().lock);
    Open();
    mSettings = shared().user.get();
}

CIniFile::~CIniFile()
{
    TShared& s = shared();
    std::lock_guard lock(s.lock);
    // UseFolders restarts the count at zero, so an object holding a replaced pointer leaves before
    // it can lower the count of the new ones.
    if (mSettings != s.user.get())
        return; // the shared objects were replaced meanwhile (tests)
    if (--s.constructions == 0)
        s.user->sync();
}

QByteArray CIniFile::value(const QByteArray& section, const QByteArray& key, const QByteArray& defaultValue)
{
    TShared& s = shared();
    std::lock_guard lock(s.lock);
    if (!s.user)
        return defaultValue;
    const QByteArray full = fullKey(section, key);
    QByteArray v = iniescape::unescape(storedText(*s.program, full));
    // The marker holds no backslash, so it passes through unescape unchanged and can be compared
    // afterwards.
    if (v == kMissingMarker)
        v = iniescape::unescape(storedText(*s.user, full));
    if (v != kMissingMarker)
        return v;
    // Calls setValue with the lock already held, which works because the mutex is recursive.
    if (mWriteDefaults)
        setValue(section, key, defaultValue);
    return defaultValue;
}

bool CIniFile::setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    TShared& s = shared();
    std::lock_guard lock(s.lock);
    // Latin-1 maps each byte to one character and back, so no byte of the key is lost. If the
    // program folder's file holds the same key, value() keeps returning that text after this
    // write.
    if (s.user)
        s.user->setValue(QString::fromLatin1(fullKey(section, key)),
                         QString::fromLatin1(iniescape::escape(value)));
    return true;
}

int CIniFile::value(const QByteArray& section, const QByteArray& key, int defaultValue)
{
    bool ok = false;
    // The default travels as text through the byte-array overload, so a missing key yields
    // defaultValue, while a stored "12abc" fails to parse and yields 0.
    const int v = value(section, key, QByteArray::number(defaultValue)).toInt(&ok, 10);
    return ok ? v : 0;
}

bool CIniFile::setValue(const QByteArray& section, const QByteArray& key, int value)
{
    return setValue(section, key, QByteArray::number(value));
}

int CIniFile::getInt(const QByteArray& key, int defaultValue)
{
    return value(mSection, key, defaultValue);
}

bool CIniFile::AnyFileExists()
{
    return QFile::exists(UserFilePath()) || QFile::exists(ProgramFilePath());
}
