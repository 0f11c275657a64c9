#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

class Scan;

// The parking client's only configuration store: native per-user settings of "Telvora Ltd" /
// "Parking control". There is one, a child of the application object; users find it through
// instance() at the moment of use. Every read and write goes through one lock, since the link,
// snapshot and table threads share it with the GUI thread.
class Settings : public QSettings
{
    Q_OBJECT
public:
    static constexpr char kOrganisation[] = "Telvora Ltd";
    static constexpr char kApplication[] = "Parking control";

    explicit Settings(QObject* parent);
    static Settings* instance();

    // Locked access for the keys without a getter (the window geometry).
    QVariant readValue(const QString& key, const QVariant& fallback = {}) const;
    void writeValue(const QString& key, const QVariant& value);

    // Fills every key whose stored value is empty or zero with its start value.
    void writeDefaults();

    int parkingPort() const;
    void setParkingPort(int port);
    int fileTransferPort() const;
    void setFileTransferPort(int port);
    QString workingDirectory() const;
    QString archiveTempDirectory() const;
    QString archiveTempFile() const;
    QString sufferedTempDirectory() const;
    QString onLineTempDirectory() const;
    QString onLineTempFile() const;
    QString lastSavedArchiveFile() const;
    void setLastSavedArchiveFile(const QString& folder);
    QString lastLoadedArchiveFile() const;
    void setLastLoadedArchiveFile(const QString& folder);
    QString karnDataPath() const;
    QString karnArchivePath() const;
    QString karnSufferedPath() const;
    QString karnVideoTempFileFormat() const;
    QString lastSavedPhoto() const;
    void setLastSavedPhoto(const QString& folder);
    QString lastSavedOnLineFile() const;
    void setLastSavedOnLineFile(const QString& folder);
    QString lastSavedSufferedFile() const;
    void setLastSavedSufferedFile(const QString& folder);
    QString lastLoadedSufferedFile() const;
    void setLastLoadedSufferedFile(const QString& folder);
    QString sufferedTempFile() const;
    QString videoTempDirectory() const;
    QString videoTempFileFormat() const;
    int videoTimeout() const;
    QStringList addresses() const;
    void setAddresses(const QStringList& addresses);

    QString archivePhotoPath(const Scan& scan, const QString& base) const;
    QString recorderPhotoPath(const Scan& scan) const;
    QString recorderVideoFile(int n) const;
    QString localVideoFile(int n) const;

protected:
    // The store writes itself back to disk from the event loop; that too happens under the lock.
    bool event(QEvent* e) override;

private:
    QString text(const char* key, const QString& fallback) const;
    int number(const char* key, int fallback) const;

    mutable QMutex mLock;
};
