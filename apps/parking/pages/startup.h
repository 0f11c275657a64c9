#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class OrbWindow;
class QScreen;

// The start-up steps of the parking client that do not need the event loop.
namespace startup {

struct CommandLine
{
    int page = 2;
    QString address;
    // setPage runs only with an address, or for the large-number display.
    bool selects() const { return !address.isEmpty() || page == 3; }
};

// The arguments after the program name, in order; later ones override earlier ones.
CommandLine parseArguments(const QStringList& arguments);
// Reads argv and hands the result to the main window.
void parseCommandLine(int argc, char** argv);

// The work folders under the user's home folder; ends in the working folder.
void makeWorkTree();

// Where a stored window goes: moved to (0, 0) when its corner lies off the screen's geometry
// extended by 100 pixels to the right and downwards.
QRect placedGeometry(const QRect& stored, const QRect& screen);
void restoreGeometry(OrbWindow* window);
void saveGeometry(OrbWindow* window);

} // namespace startup
