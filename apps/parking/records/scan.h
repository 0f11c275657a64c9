/*
 * Describes a table row that is edited in place and can be stored or compared as a block of bytes.
 * A row starts empty, from loaded bytes, or from a reported pass.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <array>

// A declaration is enough, since the constructor takes a reference; users of this header need not
// include the other record.
class OnLineRecord;

// One pass: a row of a pass table (".tpp"), 116 bytes, little-endian.
class Scan
{
public:
    static constexpr int kSize = 116;
    struct Layout
    {
        // Bytes 14 to 16, between number and kind, have no name. They start as zero, are kept when
        // loaded, and count in operator==. The last field ends at 84 + 32 = 116, which is kSize.
        static constexpr int time = 0, number = 4, numberWidth = 10, kind = 17, inList = 18, granted = 19,
                             comment = 20, commentWidth = 64, key = 84, keyWidth = 32;
    };

    Scan();
    explicit Scan(const OnLineRecord& record);
    // The given bytes laid over a new record; bytes beyond the record are ignored.
    static Scan fromBytes(QByteArrayView bytes);
    QByteArray toBytes() const;
    const char* data() const { return mBytes.data(); }
    char* data() { return mBytes.data(); }

    int32_t rawTime() const;
    QDateTime time() const;
    void setTime(const QDateTime& time);
    QString number() const;
    void setNumber(const QString& number);
    QString comment() const;
    void setComment(const QString& comment);
    QString key() const;
    void setKey(const QString& key);
    void setKind(bool kind1);
    bool isKind1() const;
    uint8_t kind() const;
    bool inList() const;
    void setInList(bool on);
    bool granted() const;
    void setGranted(bool on);
    void transliterateNumber();
    QString photoFileName() const;

    bool operator==(const Scan& other) const { return mBytes == other.mBytes; }

private:
    std::array<char, kSize> mBytes;
};
