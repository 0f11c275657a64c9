#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What engineplay was asked to do.
struct TPlayOptions
{
    bool help = false;
    int speed = 3;           // --speed: a speed code, -5 to 6 (normal forward by default)
    int playSeconds = -1;    // --play: wall-clock seconds of play; -1 when not given
    std::vector<int64_t> at; // --at: positions to seek to, UTC milliseconds since 1970, in order
    bool md5 = false;        // --md5: each picture's line carries the MD5 of its BGRA bytes
    QString source;
    std::vector<uint32_t> channels; // video channels 0..15, each once, in the order given
};

// The program's text for --help.
QString playHelpText();

// False with a message when the arguments (program name first) make no sense.
bool parsePlayOptions(const QStringList& arguments, TPlayOptions& options, QString& error);
