/*
 * Stores the newest value and message of a channel and draws them, so that tests can see what
 * arrived. The slots write the fields directly, while the getters read them through Computator.
 * ProbePainter::prepare() fetches from the channel and fills the text cache; draw() uses only what
 * prepare() kept, so prepare() has to run first.
 */
#include "tests/viewer/channels/probechannel.h"

#include "viewer/channels/computator.h"
#include "render/image/drawpaintermarkup.h"

#include <QWeakPointer>

std::atomic<QThread*> ProbeChannel::lastDestroyedIn{nullptr};
std::atomic<int> ProbeChannel::alive{0};

ProbeChannel::ProbeChannel(Channel* channel) : DspChannel(channel)
{
    ++alive;
}

ProbeChannel::~ProbeChannel()
{
    lastDestroyedIn = QThread::currentThread();
    --alive;
}

QVariant ProbeChannel::data()
{
    return Computator<QVariant>::call(this, "ProbeChannel::data", [this] { return mData; });
}

VRCMessage ProbeChannel::message()
{
    return Computator<VRCMessage>::call(this, "ProbeChannel::message", [this] { return mMessage; });
}

int ProbeChannel::elapsedAtData()
{
    return Computator<int>::call(this, "ProbeChannel::elapsedAtData", [this] { return mElapsedAtData; });
}

void ProbeChannel::onData(const QVariant& data)
{
    mElapsedAtData = lastDataElapsed();
    mData = data;
}

void ProbeChannel::onMessage(const VRCMessage& message)
{
    mMessage = message;
}

ProbePainter::ProbePainter()
{
    caption.rowHeight = 20;
    caption.placement = 0;
    caption.alignment = Qt::AlignLeft;
}

void ProbePainter::prepare()
{
    auto* probe = qobject_cast<ProbeChannel*>(channel());
    if (!probe)
        return;
    const QVariant value = probe->data();
    // The value holds the image only weakly. The strong reference keeps it alive during the
    // assignment; if it is already gone, the earlier picture stays.
    if (QSharedPointer<QImage> held = value.value<QWeakPointer<QImage>>().toStrongRef())
        mPicture = *held;
    mMessage = probe->message();
    drawText(caption, mMessage.caption, fontMap);
}

void ProbePainter::draw(cDrawImg* target)
{
    if (!mPicture.isNull())
        target->drawImage(geometry(), mPicture, mPicture.rect());
    cDrawPainterMarkup markup(geometry());
    drawCache(caption, markup, target);
}
