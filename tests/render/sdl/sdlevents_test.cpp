// The SDL event pump: SDL's input events reach the host widget as Qt events, with the pump's own
// record of buttons and modifiers; and the key table.
#include "render/sdl/sdleventshandler.h"
#include "render/sdl/sdlengine.h"
#include "render/sdl/sdlkeytable.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>

#include <SDL.h>

namespace {

// A widget that writes down the input events it gets.
class Recorder : public QWidget
{
public:
    // One line per recorded event, in order of arrival. The expected lists in the tests are
    // compared with these lines character by character, so the formats in event() and the lists
    // have to change together.
    QStringList seen;
    // Moves without buttons reach only a tracking widget, as the viewer's screen is.
    Recorder() { setMouseTracking(true); }

protected:
    // Recorded events return true, so they count as handled and do not reach QWidget's own
    // handling; other types, such as show and paint, go on to the base class.
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Qt reports a modifier key's own modifier flipped; only other keys show what is held.
            const auto* k = static_cast<QKeyEvent*>(e);
            const bool modifierKey = k->key() == Qt::Key_Shift || k->key() == Qt::Key_Control ||
                                     k->key() == Qt::Key_Alt || k->key() == Qt::Key_Meta;
            // Key and modifiers are written in hexadecimal: Qt::Key_Shift reads 1000020 and a held
            // Shift reads mods=2000000. For the four modifier keys the mods part is left out
            // altogether.
            seen << QStringLiteral("%1 %2%3 text=%4")
                        .arg(e->type() == QEvent::KeyPress ? "press" : "release")
                        .arg(k->key(), 0, 16)
                        .arg(modifierKey ? QString() : QStringLiteral(" mods=%1").arg(int(k->modifiers()), 0, 16))
                        .arg(k->text());
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* m = static_cast<QMouseEvent*>(e);
            // button= is the button that caused the event, so 0 for a move, and buttons= is the
            // set still held after it. Releasing the only held button, the right one, gives
            // button=2 buttons=0.
            seen << QStringLiteral("%1 %2,%3 button=%4 buttons=%5")
                        .arg(e->type() == QEvent::MouseMove            ? "move"
                             : e->type() == QEvent::MouseButtonPress ? "mousepress"
                                                                       : "mouserelease")
                        .arg(m->position().x())
                        .arg(m->position().y())
                        .arg(int(m->button()))
                        .arg(int(m->buttons()));
            return true;
        }
        case QEvent::Wheel: {
            const auto* w = static_cast<QWheelEvent*>(e);
            seen << QStringLiteral("wheel %1 at %2,%3").arg(w->angleDelta().y()).arg(w->position().x()).arg(w->position().y());
            return true;
        }
        case QEvent::ContextMenu: {
            const auto* c = static_cast<QContextMenuEvent*>(e);
            // The reason is the enum's number: 2 is QContextMenuEvent::Other, neither Mouse (0)
            // nor Keyboard (1).
            seen << QStringLiteral("contextmenu %1,%2 reason=%3").arg(c->pos().x()).arg(c->pos().y()).arg(int(c->reason()));
            return true;
        }
        default:
            return QWidget::event(e);
        }
    }
};

// Only the type and the key symbol are set. keysym.mod stays zero, so a modifier that shows up in
// a test's result cannot have come from the event itself.
SDL_Event key(bool down, SDL_Keycode sym)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event button(bool down, Uint8 which, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event wheel(int y, int x0, int y0)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x0;
    e.wheel.mouseY = y0;
    return e;
}

// motion.state, SDL's own mask of held buttons, stays zero. The table places such a motion between
// a middle press and its release and expects buttons=0 for it.
SDL_Event motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

TEST(SDLEventPump, InputBecomesQtEventsForTheHost)
{
    struct Case
    {
        const char* what;
        std::vector<SDL_Event> events;
        QStringList expected;
    };
    // The shift cases fix that a modifier is one flag for both of its keys: with right and left
    // shift down, releasing the left one clears it, so the following A arrives with mods=0 and a
    // lower-case text although the right one was never released.
    const Case cases[] = {
        {"a right click: press, release, then through the queue a context menu",
         {button(true, SDL_BUTTON_RIGHT, 10, 20), button(false, SDL_BUTTON_RIGHT, 10, 20)},
         {"mousepress 10,20 button=2 buttons=2", "mouserelease 10,20 button=2 buttons=0",
          "contextmenu 10,20 reason=2"}},
        {"wheel up: one event of +120, no release",
         {wheel(1, 5, 6)},
         {"wheel 120 at 5,6"}},
        {"wheel down", {wheel(-1, 0, 0)}, {"wheel -120 at 0,0"}},
        {"the middle button, and a motion without buttons",
         {button(true, SDL_BUTTON_MIDDLE, 1, 1), motion(3, 4), button(false, SDL_BUTTON_MIDDLE, 3, 4)},
         {"mousepress 1,1 button=4 buttons=4", "move 3,4 button=0 buttons=0", "mouserelease 3,4 button=4 buttons=0"}},
        {"right shift, left shift, one up: the modifier toggles off",
         {key(true, SDLK_RSHIFT), key(true, SDLK_LSHIFT), key(false, SDLK_LSHIFT), key(true, SDLK_a)},
         {"press 1000020 text=", "press 1000020 text=", "release 1000020 text=", "press 41 mods=0 text=a"}},
        {"a key without entry is key 0", {key(true, SDLK_BACKSLASH)}, {"press 0 mods=0 text=\\"}},
        {"shift makes a letter's text upper case",
         {key(true, SDLK_LSHIFT), key(true, SDLK_q), key(false, SDLK_LSHIFT)},
         {"press 1000020 text=", "press 51 mods=2000000 text=Q", "release 1000020 text="}},
    };
    // A new host and engine for each case keep held buttons and modifiers from leaking into the
    // next; some cases end with a key still down. The host is declared first, so the engine is
    // destroyed before the widget it was given.
    for (const Case& c : cases) {
        Recorder host;
        cSDLEngine engine;
        ASSERT_TRUE(engine.init(&host));
        auto* pump = host.findChild<QSDLEventsHandler*>();
        ASSERT_NE(pump, nullptr);
        // SDL's queue belongs to the whole process. Events left by start-up or by an earlier case
        // would otherwise be pumped along with this case's own.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The loop copies each event because SDL_PushEvent takes a non-const pointer. It returns 1
        // for a queued event, 0 for a filtered one and a negative number on failure.
        for (SDL_Event e : c.events)
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        pump->processSDLEvents();
        // No event loop runs here, so a posted context menu event would stay in Qt's queue.
        // Delivering it after the pump is why it comes last in the expected list.
        QCoreApplication::sendPostedEvents(&host, QEvent::ContextMenu);
        // Comparing the joined lists makes a missing, extra or reordered event fail, and the
        // message shows both sequences whole.
        EXPECT_EQ(host.seen.join(QLatin1Char('\n')).toStdString(), c.expected.join(QLatin1Char('\n')).toStdString())
            << c.what;
    }
}

TEST(SDLKeyTable, EveryKeyHasItsOwnCodeAndTheOddOnesKeepTheirs)
{
    // The old table's 130 keys less the three that no longer exist (Break and both Meta keys).
    EXPECT_EQ(sdlKeyTableSize(), 127);
    // The codes do not always follow the character on the key: SDLK_RIGHTBRACKET gives 0x7D, the
    // code of a closing brace, not 0x5D. SDLK_BACKSLASH stands for a key without an entry, whose
    // result is 0.
    const std::pair<SDL_Keycode, int> cases[] = {
        {SDLK_a, Qt::Key_A},          {SDLK_z, Qt::Key_Z},
        {SDLK_KP_5, Qt::Key_5},       {SDLK_F15, Qt::Key_F15},
        {SDLK_HASH, Qt::Key_NumberSign}, {SDLK_KP_DIVIDE, Qt::Key_Slash},
        {SDLK_QUOTE, Qt::Key_QuoteLeft}, {SDLK_RIGHTBRACKET, 0x7D},
        {SDLK_CARET, 0xC2},           {SDLK_BACKQUOTE, 0xC0},
        {SDLK_KP_ENTER, Qt::Key_Enter}, {SDLK_NUMLOCKCLEAR, Qt::Key_NumLock},
        {SDLK_RCTRL, Qt::Key_Control}, {SDLK_LGUI, Qt::Key_Super_L},
        {SDLK_RGUI, Qt::Key_Super_R}, {SDLK_MODE, Qt::Key_Mode_switch},
        {SDLK_BACKSLASH, 0},
    };
    for (const auto& [sdl, qt] : cases)
        EXPECT_EQ(qtKeyOfSDLKey(sdl), qt) << SDL_GetKeyName(sdl);
}

} // namespace
