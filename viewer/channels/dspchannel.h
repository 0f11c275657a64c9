#pragma once

#include "viewer/ovfront_export.h"
#include "platform/intake/vrcmessage.h"

#include <QDomElement>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariant>

class Channel;

// The base of every display channel: wraps one engine channel in the engine thread, keeps the
// template's channel element that describes it and remembers when data last arrived. Every
// member lives in the engine thread; the public operations may be called from any thread and run
// there (through Computator), so the template document is never changed by two threads at once.
class OVFRONT_EXPORT DspChannel : public QObject
{
    Q_OBJECT

public:
    explicit DspChannel(Channel* channel, QObject* parent = nullptr);
    // Releases the element handle only; the engine channel belongs to the controller.
    ~DspChannel() override;

    // The channel's current data, read in the channel's thread.
    virtual QVariant data() = 0;
    // Milliseconds since data or a message last came (since construction when none came).
    virtual int lastDataElapsed();

    Channel* channel();
    QDomElement domElement();
    bool setDomElement(QDomElement element);
    // The element's attribute, or `defaultValue` when it has none (or there is no element yet).
    QString attribute(const QString& name, const QString& defaultValue = QString());
    bool setAttribute(const QString& name, const QString& value);
    bool removeAttribute(const QString& name);

signals:
    // After every new value.
    void sigData();

public slots:
    virtual void onData(const QVariant& data) = 0;
    virtual void onMessage(const VRCMessage& message);
    void lastTimeChanged();

protected:
    // The engine channel, read directly: only for the channel's own thread.
    Channel* engineChannel() const { return mChannel; }

private:
    Channel* mChannel;
    QDomElement mElement;
    QElapsedTimer mLastData;
};
