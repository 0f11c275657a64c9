/*
 * Turns a stopped slide show into a three-position switch. Slide and position move one step
 * together, and a mouse press and the action's shortcut both go through goNext.
 */
#include "widgets/controls/orbsoundbutton.h"

#include <QAction>

OrbSoundButton::OrbSoundButton(QWidget* parent) : OrbSlideShow(parent, 300), m_action(new QAction(this))
{
    // The base constructor starts the timer; left running, paints would move the slide without the
    // position.
    stop();
    setFixedSize(93, 25);
    for (const char* name : {"header_sound_1", "header_sound_2", "header_sound_off"})
        addPixmap(QPixmap(QStringLiteral(":/buttons/Resources/soundbutton/%1.png").arg(QLatin1String(name))));
    m_action->setText(QStringLiteral("SounButton Action"));
    addAction(m_action);
    connect(m_action, &QAction::triggered, this, &OrbSoundButton::goNext);
}

void OrbSoundButton::stepForward()
{
    next();
    m_position = Position((m_position + 1) % 3);
}

void OrbSoundButton::goNext()
{
    stepForward();
    emit channelChanged(m_position);
}

void OrbSoundButton::goPrevious()
{
    previous();
    // Adding 2 modulo 3 steps back without going negative: 0 becomes 2.
    m_position = Position((m_position + 2) % 3);
    emit channelChanged(m_position);
}

void OrbSoundButton::setPosition(Position p)
{
    // A value outside the three positions would never be reached by stepping.
    if (p < SoundOff || p > SecondChannel)
        return;
    // Stepping instead of assigning keeps the slide in line; the signal follows once, even if
    // nothing moved.
    while (m_position != p)
        stepForward();
    emit channelChanged(m_position);
}

void OrbSoundButton::setShortcut(const QKeySequence& key)
{
    m_action->setShortcut(key);
}

QKeySequence OrbSoundButton::shortcut() const
{
    return m_action->shortcut();
}

void OrbSoundButton::mousePressEvent(QMouseEvent*)
{
    goNext();
}
