/*
 * Creates and deletes the controller inside run(), so both happen on the new thread.
 */
#include "viewer/channels/intakethread.h"

#include "viewer/channels/dspcollector.h"

IntakeThread::IntakeThread(QObject* parent) : QThread(parent) {}

void IntakeThread::run()
{
    DspCollector::instance()->createController();
    exec();
    DspCollector::instance()->deleteController();
}
