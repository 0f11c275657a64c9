/*
 * Translates SDL key symbols into Qt key codes through a hash table. The table is filled once, on
 * the first lookup or size query, from runs of consecutive codes and from a list of single pairs.
 * Both public functions read that one shared table, and nothing changes it afterwards. Several SDL
 * keys may share one Qt key, so the mapping can't be reversed without losing information.
 */
#include "render/sdl/sdlkeytable.h"

#include <Qt>

#include <unordered_map>

namespace {

using KeyTable = std::unordered_map<SDL_Keycode, int>;

KeyTable makeKeyTable()
{
    KeyTable t;
    // SDL's letter symbols are the lower-case character codes and Qt's are the upper-case ones,
    // both consecutive, so one offset serves both: i = 2 maps SDLK_c to Qt::Key_C.
    for (int i = 0; i < 26; ++i)
        t[SDLK_a + i] = Qt::Key_A + i;
    for (int i = 0; i < 10; ++i)
        t[SDLK_0 + i] = Qt::Key_0 + i;
    // SDL numbers the keypad from 1 to 9 and puts 0 after 9, so SDLK_KP_0 + i would give wrong
    // keys. The array restores digit order, which lets the index double as the digit. A keypad 5
    // and a main-row 5 both become Qt::Key_5, so the result alone doesn't tell them apart.
    const SDL_Keycode keypadDigits[] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                        SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
    for (int i = 0; i < 10; ++i)
        t[keypadDigits[i]] = Qt::Key_0 + i;
    // SDL's codes for F13 and up don't follow on from F12, so the symbols are listed one by one.
    // Qt's codes are consecutive, so the position gives the offset: SDLK_F13 at index 12 becomes
    // Qt::Key_F1 + 12. A key added here needs the loop bound raised too.
    const SDL_Keycode functionKeys[] = {SDLK_F1,  SDLK_F2,  SDLK_F3,  SDLK_F4,  SDLK_F5,
                                        SDLK_F6,  SDLK_F7,  SDLK_F8,  SDLK_F9,  SDLK_F10,
                                        SDLK_F11, SDLK_F12, SDLK_F13, SDLK_F14, SDLK_F15};
    for (int i = 0; i < 15; ++i)
        t[functionKeys[i]] = Qt::Key_F1 + i;

    const std::pair<SDL_Keycode, int> named[] = {
        // Punctuation: the Qt key of the same character.
        {SDLK_SPACE, Qt::Key_Space},
        {SDLK_EXCLAIM, Qt::Key_Exclam},
        {SDLK_QUOTEDBL, Qt::Key_QuoteDbl},
        {SDLK_HASH, Qt::Key_NumberSign},
        {SDLK_DOLLAR, Qt::Key_Dollar},
        {SDLK_AMPERSAND, Qt::Key_Ampersand},
        {SDLK_LEFTPAREN, Qt::Key_ParenLeft},
        {SDLK_RIGHTPAREN, Qt::Key_ParenRight},
        {SDLK_ASTERISK, Qt::Key_Asterisk},
        {SDLK_PLUS, Qt::Key_Plus},
        {SDLK_COMMA, Qt::Key_Comma},
        {SDLK_MINUS, Qt::Key_Minus},
        {SDLK_PERIOD, Qt::Key_Period},
        {SDLK_SLASH, Qt::Key_Slash},
        {SDLK_COLON, Qt::Key_Colon},
        {SDLK_SEMICOLON, Qt::Key_Semicolon},
        {SDLK_LESS, Qt::Key_Less},
        {SDLK_EQUALS, Qt::Key_Equal},
        {SDLK_GREATER, Qt::Key_Greater},
        {SDLK_QUESTION, Qt::Key_Question},
        {SDLK_AT, Qt::Key_At},
        {SDLK_LEFTBRACKET, Qt::Key_BracketLeft},
        {SDLK_UNDERSCORE, Qt::Key_Underscore},
        {SDLK_KP_PERIOD, Qt::Key_Period},
        {SDLK_KP_DIVIDE, Qt::Key_Slash},
        {SDLK_KP_MULTIPLY, Qt::Key_Asterisk},
        {SDLK_KP_MINUS, Qt::Key_Minus},
        {SDLK_KP_PLUS, Qt::Key_Plus},
        {SDLK_KP_EQUALS, Qt::Key_Equal},
        // The viewer's shortcuts were written against these codes.
        {SDLK_QUOTE, Qt::Key_QuoteLeft},
        {SDLK_RIGHTBRACKET, Qt::Key_BraceRight},
        {SDLK_CARET, 0xC2},
        {SDLK_BACKQUOTE, 0xC0},
        // Control and navigation.
        {SDLK_BACKSPACE, Qt::Key_Backspace},
        {SDLK_TAB, Qt::Key_Tab},
        {SDLK_CLEAR, Qt::Key_Clear},
        {SDLK_RETURN, Qt::Key_Return},
        {SDLK_KP_ENTER, Qt::Key_Enter},
        {SDLK_PAUSE, Qt::Key_Pause},
        {SDLK_ESCAPE, Qt::Key_Escape},
        {SDLK_DELETE, Qt::Key_Delete},
        {SDLK_INSERT, Qt::Key_Insert},
        {SDLK_HOME, Qt::Key_Home},
        {SDLK_END, Qt::Key_End},
        {SDLK_PAGEUP, Qt::Key_PageUp},
        {SDLK_PAGEDOWN, Qt::Key_PageDown},
        {SDLK_UP, Qt::Key_Up},
        {SDLK_DOWN, Qt::Key_Down},
        {SDLK_LEFT, Qt::Key_Left},
        {SDLK_RIGHT, Qt::Key_Right},
        {SDLK_NUMLOCKCLEAR, Qt::Key_NumLock},
        {SDLK_CAPSLOCK, Qt::Key_CapsLock},
        {SDLK_SCROLLLOCK, Qt::Key_ScrollLock},
        {SDLK_HELP, Qt::Key_Help},
        {SDLK_PRINTSCREEN, Qt::Key_Print},
        {SDLK_SYSREQ, Qt::Key_SysReq},
        {SDLK_MENU, Qt::Key_Menu},
        {SDLK_MODE, Qt::Key_Mode_switch},
        // Modifiers: both sides are one key; the system keys keep their side.
        {SDLK_LSHIFT, Qt::Key_Shift},
        {SDLK_RSHIFT, Qt::Key_Shift},
        {SDLK_LCTRL, Qt::Key_Control},
        {SDLK_RCTRL, Qt::Key_Control},
        {SDLK_LALT, Qt::Key_Alt},
        {SDLK_RALT, Qt::Key_Alt},
        {SDLK_LGUI, Qt::Key_Super_L},
        {SDLK_RGUI, Qt::Key_Super_R},
    };
    // Assignment overwrites, so a pair listed here would win over an entry made by the loops above
    // for the same symbol.
    for (const auto& [sdl, qt] : named)
        t[sdl] = qt;
    return t;
}

const KeyTable& keyTable()
{
    // A function-local static is built on first use, and C++ makes that initialisation happen once
    // even when threads race for it.
    static const KeyTable table = makeKeyTable();
    return table;
}

} // namespace

int qtKeyOfSDLKey(SDL_Keycode key)
{
    // Uses find rather than operator[], which would insert an entry for an unknown key and can't
    // be called on the const table.
    const auto it = keyTable().find(key);
    return it == keyTable().end() ? 0 : it->second;
}

int sdlKeyTableSize()
{
    return int(keyTable().size());
}
