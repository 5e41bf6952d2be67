// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: the application object, Qt's own translations, the
// icon, the main window and the event loop. Qt Widgets.
#pragma once

#include <QIcon>
#include <cstdint>

// The application icon at every size it is drawn in (16 to 256 pixels).
QIcon ApplicationIcon();

// Keeps Qt from keeping files of its own (the file dialog's history in
// ~/.config/QtProject.conf): the program writes Config.ini, rda.txt and the
// outputs it is asked for, nothing else.
void KeepNoQtSettings();

// Qt's own dialogs (the file dialog, its buttons) in the program's language:
// Russian for 0 and any value but 1, English for 1, whatever LANG says.
void UseQtTranslations(std::int32_t language);

// Runs the program until its window closes; returns 0. What escapes is
// shown in the exception box.
int RunApplication(int& argc, char** argv);
