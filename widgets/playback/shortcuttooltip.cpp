/*
 * Adds a button's shortcut to its tool tip when the tip is about to show, through an event filter
 * on the panel.
 */
#include "widgets/playback/shortcuttooltip.h"

#include <QAbstractButton>
#include <QEvent>
#include <QRegularExpression>

namespace orbplayback {

void appendShortcutToToolTip(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button)
        return;
    static const QRegularExpression bracketed(QStringLiteral("<br>\\[[+\\d\\w]+\\]$"));
    // A tip already ending in a bracketed key such as [Ctrl+Alt+H] matches, so it isn't extended
    // twice.
    const QString tip = button->toolTip();
    if (tip.contains(bracketed) || button->shortcut().isEmpty())
        return;
    button->setToolTip(
        tip + QStringLiteral("<br>[%1]").arg(button->shortcut().toString(QKeySequence::PortableText)));
}

void watchButtons(QWidget* panel)
{
    // Buttons created after this call aren't watched.
    const auto buttons = panel->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons)
        b->installEventFilter(panel);
}

} // namespace orbplayback
