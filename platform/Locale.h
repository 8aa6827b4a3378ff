#pragma once

// The user's locale, as the session's variables name it.

#include <QLocale>
#include <string>

namespace platform {

// The locale named by LC_ALL, else LC_NUMERIC, else LANG (the first that is
// set and not empty), from Qt's locale data. "C", "POSIX", an unknown or a
// missing name give QLocale::c(). QLocale::system() is read once per process
// and would miss a change, so the variables are read each time.
QLocale UserLocale();

// The locale that names the user's case rules (LC_CTYPE): LC_ALL, else
// LC_CTYPE, else LANG, the same way. Lower-casing follows it.
QLocale CaseLocale();

// Makes UserLocale() Qt's default locale (the one QLocale() gives) and
// returns its decimal separator.
std::string ApplyUserLocale();

} // namespace platform
