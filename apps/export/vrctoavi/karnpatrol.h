#pragma once

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QRect>

namespace vrcexport {

// Boxes that a patrol recorder reports, as text records of the archive or as lines of its box log
// files "Squares/<hour>.txt", turned into coloured rectangles for the camera printers.
class cKarnPatrolDecoder : public QObject
{
    Q_OBJECT
public:
    explicit cKarnPatrolDecoder(QObject* parent = nullptr) : QObject(parent) {}

    static QColor reportColor(int type);
    static QColor logColor(int type);

public slots:
    void append(const QByteArray& report);
    void time_slot(quint64 ms) { mTime = ms; }
    void slot_Frame_on_camera_0(const QImage&) { replay(0); }
    void slot_Frame_on_camera_1(const QImage&) { replay(1); }
    void slot_Frame_on_camera_2(const QImage&) { replay(2); }
    void slot_Frame_on_camera_3(const QImage&) { replay(3); }

signals:
    void signal_Frame_on_camera_0(const QRect& box, const QColor& color);
    void signal_Frame_on_camera_1(const QRect& box, const QColor& color);
    void signal_Frame_on_camera_2(const QRect& box, const QColor& color);
    void signal_Frame_on_camera_3(const QRect& box, const QColor& color);

private:
    void emitBox(int camera, const QRect& box, const QColor& color);
    void replay(int camera);

    quint64 mTime = 0;
    quint64 mReplayed[4] = {};
    QFile mLog;
};

} // namespace vrcexport
