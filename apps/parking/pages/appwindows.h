#pragma once

#include <QString>

class MainWindow;
class OrbWindow;
class QObject;

// The two windows of the parking client that every page reaches: the frame window (title bar
// and content) and the main window in it. Set once at start-up, cleared only after the event loop.
namespace appwindows {

OrbWindow* frame();
void setFrame(OrbWindow* window);
MainWindow* main();
void setMain(MainWindow* window);

// Puts a page's title into the device label of the frame window's title bar, when there is one.
void setDeviceName(const QString& html);
// The widget under the frame window's title bar (the main window), or none.
QObject* content();

} // namespace appwindows
