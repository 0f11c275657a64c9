/*
 * Polls SDL's event queue from a timer and turns key, mouse and wheel events into Qt events for
 * the parent object. The pressed modifiers and mouse buttons are tracked here from the events
 * themselves and passed along with later ones. Sent events are handled before the next SDL event
 * is read, so their order is kept.
 */
#include "render/sdl/sdleventshandler.h"

#include "render/sdl/sdlkeytable.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <SDL.h>

#include <algorithm>

namespace {

Qt::MouseButton qtButton(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return Qt::LeftButton;
    case SDL_BUTTON_MIDDLE:
        return Qt::MiddleButton;
    case SDL_BUTTON_RIGHT:
        return Qt::RightButton;
    default:
        return Qt::NoButton;
    }
}

// NoModifier is zero, which lets keyEvent() use the result as a condition.
Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// SDL 2 sends characters apart from keys: a key that stands for a character carries it as its
// symbol, upper case for a letter with Shift held.
QString keyText(SDL_Keycode symbol, Qt::KeyboardModifiers modifiers)
{
    // Keys without a character, such as arrows and function keys, carry the scancode bit. Control
    // codes such as Return (0x0D), Delete and symbols too large for one QChar give no text either.
    if ((symbol & SDLK_SCANCODE_MASK) || symbol < 0x20 || symbol == 0x7F || symbol > 0xFFFF)
        return QString();
    QChar c{char16_t(symbol)};
    if (modifiers & Qt::ShiftModifier)
        c = c.toUpper();
    return QString(c);
}

} // namespace

QSDLEventsHandler::QSDLEventsHandler(QObject* parent) : QObject(parent), mTimer(new QTimer(this))
{
    connect(mTimer, &QTimer::timeout, this, &QSDLEventsHandler::processSDLEvents);
    // Every 10 ms; the timer needs a running Qt event loop.
    mTimer->start(10);
}

void QSDLEventsHandler::processSDLEvents()
{
    // SDL may be shut down while the timer still runs, and the events need a receiver.
    if (!SDL_WasInit(SDL_INIT_EVENTS) || !parent())
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            keyEvent(event);
            break;
        case SDL_MOUSEMOTION:
            motionEvent(event);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            buttonEvent(event);
            break;
        case SDL_MOUSEWHEEL:
            wheelEvent(event);
            break;
        case SDL_QUIT:
            QCoreApplication::exit(0);
            break;
        default: // window events among them: the host widget gets its own from Qt
            break;
        }
    }
}

void QSDLEventsHandler::keyEvent(const SDL_Event& event)
{
    const bool down = event.type == SDL_KEYDOWN;
    const int key = qtKeyOfSDLKey(event.key.keysym.sym);
    // Updated before the event is built, so pressing Shift already reports ShiftModifier and
    // releasing it no longer does.
    if (const Qt::KeyboardModifier modifier = modifierOfKey(key)) {
        if (down)
            mModifiers |= modifier;
        else
            mModifiers ^= modifier;
    }
    QKeyEvent qt(down ? QEvent::KeyPress : QEvent::KeyRelease, key, mModifiers,
                 keyText(event.key.keysym.sym, mModifiers), false, 1);
    QCoreApplication::sendEvent(parent(), &qt);
}

void QSDLEventsHandler::motionEvent(const SDL_Event& event)
{
    // SDL's window coordinates serve as both the local and the global position.
    const QPointF at(event.motion.x, event.motion.y);
    QMouseEvent qt(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, mModifiers);
    QCoreApplication::sendEvent(parent(), &qt);
}

void QSDLEventsHandler::buttonEvent(const SDL_Event& event)
{
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    const Qt::MouseButton button = qtButton(event.button.button);
    // Changed first, as Qt expects the button among the held ones on a press but not on its
    // release.
    if (down)
        mButtons |= button;
    else
        mButtons ^= button;
    const QPointF at(event.button.x, event.button.y);
    QMouseEvent qt(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, at, button, mButtons,
                   mModifiers);
    QCoreApplication::sendEvent(parent(), &qt);
    // Posted, not sent, so it arrives after the release has been handled; the event queue then
    // owns and deletes it.
    if (!down && button == Qt::RightButton)
        QCoreApplication::postEvent(parent(), new QContextMenuEvent(QContextMenuEvent::Other, at.toPoint(),
                                                                    at.toPoint(), mModifiers));
}

void QSDLEventsHandler::wheelEvent(const SDL_Event& event)
{
    // One notch is 120 eighths of a degree, away from the user positive.
    int notches = event.wheel.y;
    // SDL marks a reversed scroll direction this way; negating restores the usual sign.
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    // Purely horizontal scrolling ends here, as only the vertical amount is read.
    if (notches == 0)
        return;
    const QPointF at(event.wheel.mouseX, event.wheel.mouseY);
    // Two notches give 240; the clamp keeps the product far inside int.
    QWheelEvent qt(at, at, QPoint(), QPoint(0, 120 * std::clamp(notches, -1000, 1000)), mButtons, mModifiers,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(parent(), &qt);
}
