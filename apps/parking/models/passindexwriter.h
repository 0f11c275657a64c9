#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class ScanModel;
class Scan;

// Writes the index of a pass table in step with the table: one 32-byte identifier per row.
class PassIndexWriter
{
public:
    // The 32-byte entry: the identifier in local 8-bit text, at most 31 bytes, NUL-padded.
    static QByteArray entry(const QString& deviceId);

    // Appends the pass to the model and, only when that worked, its entry at the row's place;
    // the index is cut or padded to the table first, so entries always stay one per row.
    bool append(ScanModel& model, const Scan& pass, const QString& deviceId);
    // Closes the writer; the next append empties the index file again.
    void close();
    bool isOpen() const { return mFile.isOpen(); }

private:
    QFile mFile;
};
