#pragma once

#include <QMetaType>
#include <QString>

// A message of an engine channel: shown over the channel's picture until withdrawn.
struct VRCMessage
{
    enum Kind
    {
        None = 0,
        // 1 to 3: a message to show; the number selects its look.
        Withdraw = 4, // takes back the message of this level
    };
    static constexpr int kLevels = 7; // levels 0 to 6; a higher one takes precedence

    int kind = None;
    int level = -1;
    QString caption; // first line
    QString details; // second line
};

Q_DECLARE_METATYPE(VRCMessage)
