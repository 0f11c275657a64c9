#pragma once

#include "widgets/controls/orbslideshow.h"

#include <QKeySequence>

class QAction;

// Selects the sound channel: first, second or off. Every click (or its shortcut) steps to the
// next choice and shows its picture; the choice is reported by channelChanged.
class ORBSTYLE_EXPORT OrbSoundButton : public OrbSlideShow
{
    Q_OBJECT

public:
    // A fixed underlying type: a caller may pass any int, which setPosition() then refuses.
    enum Position : int
    {
        SoundOff = 0,
        FirstChannel = 1,
        SecondChannel = 2
    };
    Q_ENUM(Position)

    explicit OrbSoundButton(QWidget* parent = nullptr);

    Position position() const { return m_position; }
    void setPosition(Position p);

    void setShortcut(const QKeySequence& key);
    QKeySequence shortcut() const;
    QAction* action() const { return m_action; }

public slots:
    void goNext();
    void goPrevious();

signals:
    void channelChanged(OrbSoundButton::Position position);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void stepForward();

    Position m_position = FirstChannel;
    QAction* m_action;
};
