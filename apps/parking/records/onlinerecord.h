/*
 * Wraps the fixed message layout of a reported pass so that callers work with Qt types while the
 * bytes stay ready to send. Unlike the table rows, it also has room for a photo path.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

// A pass as the recorder reports it on its parking port and in datagrams: 192 bytes.
class OnLineRecord
{
public:
    static constexpr int kSize = 192;
    struct Layout
    {
        // Not all bytes have a name: number ends at 18 but photoPath starts at 24, and key ends at
        // 158 + 32 = 190, two bytes short of kSize. fromBytes() and toBytes() carry those bytes
        // along unchanged.
        static constexpr int reserved = 0, kind = 4, number = 8, numberWidth = 10, photoPath = 24,
                             photoPathWidth = 64, time = 88, inList = 92, granted = 93, comment = 94,
                             commentWidth = 64, key = 158, keyWidth = 32;
    };

    OnLineRecord();
    // Exactly one record: anything of another length is no record.
    static std::optional<OnLineRecord> fromBytes(QByteArrayView bytes);
    QByteArray toBytes() const;
    const char* data() const { return mBytes.data(); }
    // Writable access to exactly kSize bytes, bypassing the setters; the pointer is good only
    // while the record lives.
    char* data() { return mBytes.data(); }

    int32_t rawTime() const;
    QDateTime time() const;
    void setTime(const QDateTime& time);
    int32_t kind() const;
    void setKind(int32_t kind);
    QString number() const;
    void setNumber(const QString& number);
    QString photoPath() const;
    void setPhotoPath(const QString& path);
    bool inList() const;
    void setInList(bool on);
    bool granted() const;
    void setGranted(bool on);
    QString comment() const;
    void setComment(const QString& comment);
    QString key() const;
    void setKey(const QString& key);
    bool isValid() const;
    void transliterateNumber();
    QString photoFileName() const;

private:
    std::array<char, kSize> mBytes;
};
