#pragma once

#include <QStringList>

class Widget;

namespace varnix {

// What the program does after the command line has been applied.
struct StartupOutcome
{
    bool runLoop = true; // false: end at once with exitCode, without an event loop
    int exitCode = 0;
};

// Applies the command line (the arguments after the program name) to the built main window: shows the first
// window of the mode and sets the state its task needs (the batch flag, the archive path, the paths to pack and the
// proposed names). GUI thread, before the event loop runs.
StartupOutcome ApplyCommandLine(Widget& window, const QStringList& arguments);

// In a command-line run (any arguments) the program also ends when its last visible window closes (a dialog's
// title-bar close, the progress window), through the one end of the program. The caller has turned
// quitOnLastWindowClosed off, so only that end ends it.
void EndWithLastWindow(const QStringList& arguments);

// What a later start's request to show the window does: restores and raises the main window, unless a
// command-line task keeps it hidden. True when it was shown.
bool ShowRunningWindow(Widget& window);

} // namespace varnix
