// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: the application object, the main window and the
// event loop. Qt Widgets.
#pragma once

// Runs the program until its window closes; returns 0. What escapes is
// shown in the exception box.
int RunApplication(int& argc, char** argv);
