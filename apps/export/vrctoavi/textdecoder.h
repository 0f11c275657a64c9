#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vrcexport {

// Encoded text (up to its first NUL) into a QString; an encoding the platform does not offer
// gives empty texts.
class cTextDecoder : public QObject
{
    Q_OBJECT
public:
    explicit cTextDecoder(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    void create(const QString& encoding) { mEncoding = encoding; }
    void append(const QByteArray& bytes);

signals:
    void onData(const QString& text);

private:
    QString mEncoding;
};

} // namespace vrcexport
