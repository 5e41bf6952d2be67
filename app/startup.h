// The program's start: the application object, Qt's own translations, the
// icon, the main window and the event loop. Qt Widgets.
#pragma once

#include <QIcon>

// The application icon at every size it is drawn in (16 to 256 pixels).
QIcon ApplicationIcon();

// Keeps Qt from keeping files of its own (the file dialog's history in
// ~/.config/QtProject.conf): the program writes Config.ini, rda.txt and the
// outputs it is asked for, nothing else.
void KeepNoQtSettings();

// Runs the program until its window closes; returns 0. What escapes is
// shown in the exception box.
int RunApplication(int& argc, char** argv);
