#pragma once

#include <QString>
#include <QStringList>

class QListWidget;

// The quick locations: every drive root as the platform reports them (absolute paths, in its order), then the
// user's desktop folder. GUI thread.
QStringList QuickLocationPaths();
// The user's desktop folder (it may not exist: many Linux users have none).
QString DesktopFolder();
// The folder the main window opens on: the desktop folder when it is a folder, else the home folder.
QString StartFolder();
// Empties the list and fills it with the quick locations, each with its platform icon.
void FillLocationList(QListWidget* list);
