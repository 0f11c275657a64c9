#pragma once

#include "apps/parking/records/onlinerecord.h"

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

class QUdpSocket;

// The large-number display: the last pass reported to this computer by datagram, drawn as a big
// number plate on the colour of its comment, with the comment and the sender below it.
class OnLiner : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 3333;

    // The display always listens on kPort; tests give a port of their own.
    explicit OnLiner(QWidget* parent = nullptr, quint16 port = kPort);

    QByteArray lastRecord() const { return mRecord; }
    QString sender() const { return mSender; }

    // What one record is drawn as: exposed so the rules can be checked without pixels.
    struct Plate
    {
        QColor background;
        QString mainPart, regionPart, comment;
        QRect plate, mainField, regionField, commentLine, addressLine;
    };
    static Plate layout(const QByteArray& record, const QString& sender, const QRect& area);
    static QColor colourOf(const QString& comment);

public slots:
    void onUdp();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUdpSocket* mSocket;
    QByteArray mRecord;
    QString mSender;
};
