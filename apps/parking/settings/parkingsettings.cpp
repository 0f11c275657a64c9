/*
 * Gives typed access to the stored settings, each with a fallback for an unset key, and composes
 * the local and recorder paths from them. Every read and write passes through readValue() or
 * writeValue(), which share one mutex. Directory fallbacks build on each other, from the working
 * directory down to single files. writeDefaults() fixes these values in the store, after which the
 * getters return what is stored there.
 */
#include "apps/parking/settings/parkingsettings.h"

#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/scan.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>

#include <functional>

namespace {

QString sep()
{
    return QString(QDir::separator());
}

QString home()
{
    return QDir::homePath();
}

QString tpp()
{
    return QLatin1String(parkingfiles::kPassTableExt);
}
QString tpa()
{
    return QLatin1String(parkingfiles::kAccessTableExt);
}

} // namespace

// The native format means the registry on Windows, a property list on macOS and a text file on
// other Unix systems, each time in the user's own scope.
Settings::Settings(QObject* parent)
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kOrganisation),
                QLatin1String(kApplication), parent)
{
}

// Searches the direct children of the application object, so a Settings object is found only if it
// was created with the application as its parent. Returns null before that, and also when no
// application exists; callers must check.
Settings* Settings::instance()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    for (QObject* child : app->children())
        if (auto* s = qobject_cast<Settings*>(child))
            return s;
    return nullptr;
}

bool Settings::event(QEvent* e)
{
    if (e->type() != QEvent::UpdateRequest)
        return QSettings::event(e);
    // QSettings writes pending changes out on this event. Holding the lock keeps that from running
    // while another thread is inside readValue() or writeValue().
    QMutexLocker locker(&mLock);
    return QSettings::event(e);
}

QVariant Settings::readValue(const QString& key, const QVariant& fallback) const
{
    QMutexLocker locker(&mLock);
    return value(key, fallback);
}

void Settings::writeValue(const QString& key, const QVariant& v)
{
    QMutexLocker locker(&mLock);
    setValue(key, v);
}

// The fallback applies only to a key that is absent; a key stored with empty text gives empty
// text. Callers work out the fallback before the lock is taken, so getters nested in it, such as
// workingDirectory(), finish their own locked read first.
QString Settings::text(const char* key, const QString& fallback) const
{
    return readValue(QLatin1String(key), fallback).toString();
}

// Stored text that is not a number gives 0, not the fallback.
int Settings::number(const char* key, int fallback) const
{
    return readValue(QLatin1String(key), fallback).toInt();
}

int Settings::parkingPort() const
{
    return number("Global/KarnParkingPort", 3333);
}
void Settings::setParkingPort(int port)
{
    writeValue(QStringLiteral("Global/KarnParkingPort"), port);
}
int Settings::fileTransferPort() const
{
    return number("Global/FileTransferPort", 5058);
}
void Settings::setFileTransferPort(int port)
{
    writeValue(QStringLiteral("Global/FileTransferPort"), port);
}

// Root of the local directories. A changed value moves only those directories whose own keys are
// unset; once writeDefaults() has stored them, they keep their old places.
QString Settings::workingDirectory() const
{
    return text("Global/WorkingDirectory", home() + sep() + QStringLiteral("ParkingControl"));
}

QString Settings::archiveTempDirectory() const
{
    return text("Global/ArchiveTempDirectory", workingDirectory() + sep() + QStringLiteral("ArchiveTemp"));
}

// The file name is translatable, so the fallback can differ between languages. A translation has
// to keep the "%1", which takes the table extension.
QString Settings::archiveTempFile() const
{
    return text("Global/ArchiveTempFile", archiveTempDirectory() + sep() + tr("passbase%1").arg(tpp()));
}

QString Settings::sufferedTempDirectory() const
{
    return text("Global/SufferedTempDirectory", workingDirectory() + sep() + QStringLiteral("SufferedTemp"));
}

QString Settings::onLineTempDirectory() const
{
    return text("Global/OnLineTempDirectory", workingDirectory() + sep() + QStringLiteral("OnLineTemp"));
}

QString Settings::onLineTempFile() const
{
    return text("Global/OnLineTempFile", onLineTempDirectory() + sep() + tr("tmponline%1").arg(tpp()));
}

// The stored text is treated as a folder to which the suggested name is added: "/home/u" gives
// "/home/u/passbase". The getter therefore does not return what the setter was given. The on-line
// and access table counterparts work the same way, while the getters for last loaded files return
// the stored text as it is.
QString Settings::lastSavedArchiveFile() const
{
    return text("Global/LastSavedArchiveFile", home()) + sep() + tr("passbase");
}
void Settings::setLastSavedArchiveFile(const QString& f)
{
    writeValue(QStringLiteral("Global/LastSavedArchiveFile"), f);
}
QString Settings::lastLoadedArchiveFile() const
{
    return text("Global/LastLoadedArchiveFile", home());
}
void Settings::setLastLoadedArchiveFile(const QString& f)
{
    writeValue(QStringLiteral("Global/LastLoadedArchiveFile"), f);
}

// The recorder's paths are written with "/" whatever system the client runs on, unlike the local
// ones that use sep().
QString Settings::karnDataPath() const
{
    return text("Global/KarnDataPath", QStringLiteral("/mnt/usb"));
}

QString Settings::karnArchivePath() const
{
    return text("Global/KarnArchivePath", karnDataPath() + QStringLiteral("/passbase") + tpp());
}

QString Settings::karnSufferedPath() const
{
    return text("Global/KarnSufferedPath", QStringLiteral("/tmp/accessbase") + tpa());
}

// Must contain "%1": recorderVideoFile(3) turns the fallback into "/tmp/video3.jpeg". Without it
// every number would give the same file.
QString Settings::karnVideoTempFileFormat() const
{
    return text("Global/karnVideoTempFileFormat", QStringLiteral("/tmp/video%1.jpeg"));
}

QString Settings::lastSavedPhoto() const
{
    return text("Global/LastSavedPhoto", home());
}
void Settings::setLastSavedPhoto(const QString& f)
{
    writeValue(QStringLiteral("Global/LastSavedPhoto"), f);
}

QString Settings::lastSavedOnLineFile() const
{
    return text("Global/LastSavedOnLineFile", home()) + sep() + tr("on-line");
}
void Settings::setLastSavedOnLineFile(const QString& f)
{
    writeValue(QStringLiteral("Global/LastSavedOnLineFile"), f);
}

QString Settings::lastSavedSufferedFile() const
{
    return text("Global/LastSavedSufferedFile", home()) + sep() + tr("accessbase");
}
void Settings::setLastSavedSufferedFile(const QString& f)
{
    writeValue(QStringLiteral("Global/LastSavedSufferedFile"), f);
}
QString Settings::lastLoadedSufferedFile() const
{
    return text("Global/LastLoadedSufferedFile", home());
}
void Settings::setLastLoadedSufferedFile(const QString& f)
{
    writeValue(QStringLiteral("Global/LastLoadedSufferedFile"), f);
}

QString Settings::sufferedTempFile() const
{
    return text("Global/SufferedTempFile",
                sufferedTempDirectory() + sep() + tr("tmpaccessbase%1").arg(tpa()));
}

QString Settings::videoTempDirectory() const
{
    return text("Global/VideoTempDirectory", workingDirectory() + sep() + QStringLiteral("VideoTemp"));
}

QString Settings::videoTempFileFormat() const
{
    return text("Global/VideoTempFileFormat", QStringLiteral("video%1.jpeg"));
}
int Settings::videoTimeout() const
{
    return number("Global/VideoTimeout", 500);
}
QStringList Settings::addresses() const
{
    return readValue(QStringLiteral("AddressList/Addresses")).toStringList();
}
void Settings::setAddresses(const QStringList& a)
{
    writeValue(QStringLiteral("AddressList/Addresses"), a);
}

QString Settings::archivePhotoPath(const Scan& scan, const QString& base) const
{
    // With an empty base the folder is "jpegdata", with "passbase" it is "passbase.jpegdata". The
    // file name comes from the pass itself, so the pass must still have the time and number under
    // which its photo was saved.
    return archiveTempDirectory() + QLatin1Char('/') + parkingfiles::photoFolderName(base) +
           QLatin1Char('/') + scan.photoFileName();
}

QString Settings::recorderPhotoPath(const Scan& scan) const
{
    return karnDataPath() + QLatin1Char('/') + QLatin1String(parkingfiles::kPhotoFolder) + QLatin1Char('/') +
           scan.photoFileName();
}

QString Settings::recorderVideoFile(int n) const
{
    return karnVideoTempFileFormat().arg(n);
}

QString Settings::localVideoFile(int n) const
{
    // With the fallback format, 3 gives "video3.jpeg", a name that parkingfiles::isOwnFile()
    // recognises. Files named by a format of another shape may be left behind when the folder is
    // cleared.
    return videoTempDirectory() + sep() + videoTempFileFormat().arg(n);
}

// Fills in settings that have no value yet and leaves the others alone, so repeated calls do not
// overwrite a user's choice. Some start values differ from the getter's fallback: videoTimeout()
// gives 500 while its key is absent and 1000 once this has run.
void Settings::writeDefaults()
{
    struct Start
    {
        const char* key;
        bool isInt;
        // A function rather than a value, so that it runs only when its key needs filling, and
        // after the entries before it have been stored. Plain values would all be computed while
        // the table is built.
        std::function<QVariant()> value;
    };
    // In this order: later start values build on what the earlier ones stored.
    const Start starts[] = {
        {"Global/KarnParkingPort", true, [] { return QVariant(3333); }},
        {"Global/FileTransferPort", true, [] { return QVariant(5058); }},
        {"Global/WorkingDirectory", false, [this] { return QVariant(workingDirectory()); }},
        {"Global/ArchiveTempDirectory", false, [this] { return QVariant(archiveTempDirectory()); }},
        {"Global/ArchiveTempFile", false,
         [this] { return QVariant(archiveTempDirectory() + sep() + tr("tmppassbase%1").arg(tpp())); }},
        {"Global/SufferedTempDirectory", false, [this] { return QVariant(sufferedTempDirectory()); }},
        {"Global/OnLineTempDirectory", false, [this] { return QVariant(onLineTempDirectory()); }},
        {"Global/OnLineTempFile", false, [this] { return QVariant(onLineTempFile()); }},
        {"Global/LastSavedArchiveFile", false, [] { return QVariant(home()); }},
        {"Global/LastLoadedArchiveFile", false, [] { return QVariant(home()); }},
        {"Global/KarnDataPath", false, [this] { return QVariant(karnDataPath()); }},
        {"Global/KarnArchivePath", false, [this] { return QVariant(karnArchivePath()); }},
        {"Global/KarnSufferedPath", false,
         [this] { return QVariant(karnDataPath() + QStringLiteral("/accessbase") + tpa()); }},
        {"Global/karnVideoTempFileFormat", false, [this] { return QVariant(karnVideoTempFileFormat()); }},
        {"Global/LastSavedPhoto", false, [] { return QVariant(home()); }},
        {"Global/LastSavedOnLineFile", false, [] { return QVariant(home()); }},
        {"Global/LastSavedSufferedFile", false, [] { return QVariant(home()); }},
        {"Global/LastLoadedSufferedFile", false, [] { return QVariant(home()); }},
        {"Global/SufferedTempFile", false, [this] { return QVariant(sufferedTempFile()); }},
        {"Global/VideoTempDirectory", false, [this] { return QVariant(videoTempDirectory()); }},
        {"Global/VideoTempFileFormat", false, [this] { return QVariant(videoTempFileFormat()); }},
        {"Global/VideoTimeout", true, [] { return QVariant(1000); }},
        {"Global/VideoDisconnectTimeout", true, [] { return QVariant(30); }},
    };
    for (const Start& s : starts) {
        const QString key = QLatin1String(s.key);
        const QVariant stored = readValue(key);
        // For numbers 0 counts as unset, so a port or timeout of 0 does not outlast this call.
        // Text that is no number also converts to 0 and is replaced.
        const bool empty = s.isInt ? stored.toInt() == 0 : stored.toString().isEmpty();
        if (empty)
            writeValue(key, s.value());
    }
}
