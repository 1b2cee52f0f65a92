#pragma once

#include <QFont>
#include <QIcon>

class QWidget;

// Fonts and placement shared by the main window and the dialogs. The Japanese faces come with
// fallbacks, fixed-pitch ones first, so any of the usual Japanese font packages renders the texts.
QFont MinchoFont(int pixelSize);  // the log and the stage title
QFont GothicFont(int pixelSize);  // the dialogs

// Qt's own texts (standard buttons, the text fields' menus) in Japanese like the rest of the
// program, whatever the system's language: the translation built into the program. Once per run;
// false when it cannot be loaded.
bool InstallJapaneseQtTexts();

// Fixes the widget's client size and puts it in the middle of its screen.
void SetClientSizeCentred(QWidget* w, int width, int height);

// The program's icon: a chip with a down arrow (also the update button's image).
QIcon ProgramIcon();
