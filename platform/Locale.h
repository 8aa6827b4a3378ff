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

// The decimal separator the C library gives the user's LC_NUMERIC (LC_ALL,
// else LC_NUMERIC, else LANG): nl_langinfo(RADIXCHAR), what `locale
// decimal_point` prints, which is the user's setting on Linux. "." when the
// C library has no such locale (it is not generated) or gives none. Read
// through a locale object of its own: the process's C locale, which printf
// and strtod follow, is not touched.
std::string CLibraryDecimalSeparator();

// Makes UserLocale() Qt's default locale (the one QLocale() gives) and
// returns the C library's decimal separator for the user (above). Qt's own
// locale data is not asked for the separator: it differs from the C
// library's for some locales (U+066B for ar_EG and fa_IR, where the C
// library and the keyboard give ".").
std::string ApplyUserLocale();

} // namespace platform
