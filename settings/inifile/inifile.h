#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

// The settings file "settings.ini" of the file reader and the export tools: a per-user copy in
// "<local application data>/Ostrovid/", first copied from the program folder, and the program
// folder's own copy, which is read first and overrides the user's for every key it holds. Writes
// go to the user's copy. Values are stored escaped (iniescape.h). The two settings objects are
// shared by all CIniFile objects of the process and guarded by one lock; the last CIniFile to go
// writes the user's copy to disk.
class CIniFile
{
public:
    explicit CIniFile(const QByteArray& section = {});
    virtual ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // A missing value is written back with its default when this is on.
    void setWriteDefaults(bool on) { mWriteDefaults = on; }
    void set(bool writeDefaults) { setWriteDefaults(writeDefaults); }

    QByteArray value(const QByteArray& section, const QByteArray& key, const QByteArray& defaultValue);
    // The text read as a base-10 integer; 0 when it is not a number.
    int value(const QByteArray& section, const QByteArray& key, int defaultValue);
    bool setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    bool setValue(const QByteArray& section, const QByteArray& key, int value);
    // The value of this object's section read as a base-10 integer; 0 when it is not a number.
    int getInt(const QByteArray& key, int defaultValue);

    static QString UserFilePath();
    static QString ProgramFilePath();
    // Whether either copy of the file exists; a program that must not run on bare defaults checks
    // this before its first CIniFile (the reader plug-in runs on defaults instead).
    static bool AnyFileExists();

    // Tests: use these folders from the next construction on (empty: the platform's own), after
    // the shared objects of earlier constructions were written and dropped.
    static void UseFolders(const QString& userDataFolder, const QString& programFolder);

private:
    static void Open();

    QSettings* mSettings = nullptr; // the shared user settings; not owned
    QByteArray mSection;
    bool mWriteDefaults = false;
};
