#pragma once

#include "render/drawengine_export.h"

#include <QObject>

class QTimer;
union SDL_Event;

// Polls SDL's event queue every 10 ms and hands keyboard, mouse and wheel events to its parent
// widget as Qt events, keeping its own record of the buttons and modifiers held.
class DRAWENGINE_EXPORT QSDLEventsHandler : public QObject
{
    Q_OBJECT

public:
    explicit QSDLEventsHandler(QObject* parent);

    Qt::MouseButtons buttons() const { return mButtons; }
    Qt::KeyboardModifiers modifiers() const { return mModifiers; }

public slots:
    void processSDLEvents();

private:
    void keyEvent(const SDL_Event& event);
    void buttonEvent(const SDL_Event& event);
    void wheelEvent(const SDL_Event& event);
    void motionEvent(const SDL_Event& event);

    QTimer* mTimer = nullptr;
    Qt::MouseButtons mButtons;
    Qt::KeyboardModifiers mModifiers;
};
