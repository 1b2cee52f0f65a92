#pragma once

// The program's own messages in the user's language: the Japanese translation, built into the
// program, when the system's locale asks for Japanese (QLocale::system(): on Windows the user's UI
// language, elsewhere LANGUAGE, LC_ALL, LC_MESSAGES and LANG); the English source texts otherwise.
// `withQtTexts` adds Qt's own texts in Japanese as well (the command line's usage, for one).
// The R/W's stage lines and guidance are the system's own Japanese texts and are never translated.
// Returns true when the Japanese translation was installed.
bool InstallProgramTranslation(bool withQtTexts);
