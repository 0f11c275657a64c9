/*
 * Registers the list and parameter types for queued signals; the acceleration slot does nothing
 * unless overridden.
 */
#include "platform/gantry/controller.h"

Controller::Controller(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<SourceFolderList>("SourceFolderList");
    qRegisterMetaType<VideoSaving::Params>("VideoSaving::Params");
}

Controller::~Controller() = default;

void Controller::slot_AccelerateMe(const QVariant&) {}
