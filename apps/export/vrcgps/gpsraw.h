#pragma once

#include "apps/export/common/exportrecords.h"

#include <QObject>

// Picks the GPS receiver's text out of the archive: the text packets of channel 253.
class cGpsRaw : public QObject
{
    Q_OBJECT
public:
    static constexpr uint8_t kGpsChannel = 253;

    explicit cGpsRaw(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    void slot_Data(const vrcexport::DATA_T& data);

signals:
    void signal_Data(const QByteArray& bytes);
};
