#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace vrcexport {

// The archive clock as the recorder's local time text, at most one text a second. The format
// takes "oo" (the UTC offset), "YY", "MM", "DD", "HH", "hh", "tt", "mm" and "ss".
class cTimeDecoder : public QObject
{
    Q_OBJECT
public:
    explicit cTimeDecoder(QObject* parent = nullptr) : QObject(parent) {}

    // Local minus UTC in seconds from the standard part of a zone rule ("UTC-3" is +3 hours);
    // summer time is not applied.
    static int standardOffset(const QByteArray& rule);
    QString format(qint64 utcSeconds) const;
    void setFormat(const QString& format, const QString& am, const QString& pm);

public slots:
    void create(const QString& rule);
    void append(quint64 ms);

signals:
    void onData(const QString& text);

private:
    int mOffset = 0;
    QString mFormat, mAm, mPm;
    uint32_t mLastSecond = 0;
};

} // namespace vrcexport
