// The program's start: the application object, Qt's own translations, the
// icon, the main window and the event loop. Qt Widgets.
#pragma once

#include <QIcon>

// The application icon, 32 x 32, drawn at start-up.
QIcon ApplicationIcon();

// Runs the program until its window closes; returns 0. What escapes is
// shown in the exception box.
int RunApplication(int& argc, char** argv);
