#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

// An archive file opened read-only as bytes, read at 64-bit offsets. Every read is counted, so
// tests and the debug log can tell how much of an archive an operation touched.
class cArchiveFile
{
public:
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return mFile.isOpen(); }
    QString Path() const { return mFile.fileName(); }
    // The size when the file was opened.
    uint64_t Size() const { return mSize; }

    // Reads up to count bytes at offset into out; the bytes read (0 at the end or on an error).
    int64_t ReadAt(uint64_t offset, void* out, int64_t count);
    QByteArray ReadAt(uint64_t offset, int64_t count);

    // Reads made by all archive files of the process so far.
    static uint64_t ReadCount();
    static uint64_t BytesRead();

private:
    QFile mFile;
    uint64_t mSize = 0;
};
