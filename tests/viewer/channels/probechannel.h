#pragma once

#include "viewer/channels/dspchannel.h"
#include "viewer/channels/painter.h"

#include <QList>
#include <QThread>

#include <atomic>

// A display channel of no particular kind: keeps the newest value and message, and notes the
// threads it was made and destroyed in.
class ProbeChannel : public DspChannel
{
    Q_OBJECT

public:
    explicit ProbeChannel(Channel* channel);
    ~ProbeChannel() override;

    QVariant data() override;
    VRCMessage message();
    // lastDataElapsed() as it stood when the newest value was stored (own thread).
    int elapsedAtData();

    QThread* madeIn() const { return mMadeIn; }
    // The thread the last probe was destroyed in; null while none was.
    static std::atomic<QThread*> lastDestroyedIn;
    static std::atomic<int> alive;

public slots:
    void onData(const QVariant& data) override;
    void onMessage(const VRCMessage& message) override;

private:
    QVariant mData;
    VRCMessage mMessage;
    int mElapsedAtData = -1;
    QThread* mMadeIn = QThread::currentThread();
};

// Draws its channel's picture over its area and the newest message's caption in a text cache.
class ProbePainter : public Painter
{
    Q_OBJECT

public:
    ProbePainter();

    void prepare() override;
    void draw(cDrawImg* target) override;

    QImage picture() const { return mPicture; }
    VRCMessage message() const { return mMessage; }

    textCache caption;
    cDrawFontMap* fontMap = nullptr;

private:
    QImage mPicture;
    VRCMessage mMessage;
};
