/*
 * Default request and control handlers do nothing, so a subclass overrides only those it serves.
 */
#include "platform/intake/videochannel.h"

VideoChannel::VideoChannel(QObject* parent) : Channel(Video, parent) {}

VideoChannel::~VideoChannel() = default;

void VideoChannel::requestPreview(const Range&) {}

void VideoChannel::requestActivity(int, const Range&) {}

void VideoChannel::control(const QVariant&) {}
