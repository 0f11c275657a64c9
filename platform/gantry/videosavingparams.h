#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

class Channel;

namespace VideoSaving {

// The viewer's request to save a fragment of the archive, handed unchanged to the controller.
struct Params
{
    QPair<QDateTime, QDateTime> range; // start and end, in UTC
    int fileSize = 0;                  // largest part file, MB
    bool deleteTemporaryFiles = false; // remove the intermediate archive after conversion
    QString fileName;                  // the target; its extension ("avi" or "vrc3") picks the format
    QList<Channel*> channels;          // the engine channels of the active window context
};

} // namespace VideoSaving

Q_DECLARE_METATYPE(VideoSaving::Params)
