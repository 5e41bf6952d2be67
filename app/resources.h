// SPDX-License-Identifier: GPL-3.0-or-later
// What the program takes from Qt and hands to it, apart from any window:
// the icon, Qt's own settings kept off, Qt's own translations in the
// program's language, and the program's one font. Qt Widgets.
#pragma once

#include <QFont>
#include <QIcon>
#include <QStringList>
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

// The program's one font: the desktop's UI font `system` at the 8 points
// the fixed layout was drawn for; on Windows Tahoma, which the layout was
// drawn with, when `families` (the fonts installed) holds it, else the
// system's UI font, never a fallback of Qt's own choosing.
QFont ProgramFont(QFont system, const QStringList& families);
