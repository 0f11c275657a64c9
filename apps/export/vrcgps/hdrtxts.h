#pragma once

#include "apps/export/common/exportrecords.h"

#include <QObject>
#include <QString>

// The archive header as numbered texts: 256 the device name (the track name of the writers), then
// each listed stream's channel with its name.
class cHdrTxts : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDeviceName = 256;

    explicit cHdrTxts(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    void slot_Data(const vrcexport::HDR_T& header);

signals:
    void signal_Data(int number, const QString& text);
};
