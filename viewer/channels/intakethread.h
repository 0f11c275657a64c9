#pragma once

#include "viewer/ovfront_export.h"

#include <QThread>

// The engine thread: creates the engine controller, runs the event loop that serves the engine
// bridge and every display channel, and deletes the controller when the loop ends.
class OVFRONT_EXPORT IntakeThread : public QThread
{
    Q_OBJECT

public:
    explicit IntakeThread(QObject* parent = nullptr);

protected:
    void run() override;
};
