/*
 * Keeps a permit as one fixed byte array that accessors decode on demand. Equality, copying and
 * file transfer therefore all work on the same bytes.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

// One access permit: a row of an access table (".tpa"), 116 bytes, little-endian.
class Access
{
public:
    static constexpr int kSize = 116;
    struct Layout
    {
        // The fields adjoin without gaps, ending with comment at 52 + 64 = 116, which is kSize. A
        // changed width moves every later offset and the stored format.
        static constexpr int recordNumber = 0, number = 2, numberWidth = 10, from = 12, till = 16, key = 20,
                             keyWidth = 32, comment = 52, commentWidth = 64;
    };

    Access();
    static Access fromBytes(QByteArrayView bytes);
    QByteArray toBytes() const;
    const char* data() const { return mBytes.data(); }
    char* data() { return mBytes.data(); }

    int16_t recordNumber() const;
    void setRecordNumber(int16_t number);
    QString number() const;
    void setNumber(const QString& number);
    // Read as unsigned counts of seconds: a stored -1 reads as 2106-02-07 06:28:15 UTC.
    QDateTime from() const;
    void setFrom(const QDateTime& time);
    QDateTime till() const;
    void setTill(const QDateTime& time);
    QString key() const;
    void setKey(const QString& key);
    QString comment() const;
    void setComment(const QString& comment);

    // Compares raw bytes, so leftovers behind a text's terminating zero make two records differ
    // even when all getters agree.
    bool operator==(const Access& other) const { return mBytes == other.mBytes; }

private:
    std::array<char, kSize> mBytes;
};
