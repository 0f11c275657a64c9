#pragma once

class QEvent;
class QObject;
class QWidget;

namespace orbplayback {

// On a tool-tip event for a button with a shortcut, appends "<br>[shortcut]" to its tool tip
// once, so the tip always names the key. Never consumes the event.
void appendShortcutToToolTip(QObject* watched, QEvent* event);

// Makes the panel the event filter of every button among its descendants.
void watchButtons(QWidget* panel);

} // namespace orbplayback
