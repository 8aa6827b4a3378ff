#include "Locale.h"

#include <QString>
#include <clocale>
#include <langinfo.h>

namespace platform {

namespace {

// The locale named by LC_ALL, else `category`, else LANG.
QLocale LocaleFor(const char* category) {
    QString name;
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        if (!qEnvironmentVariableIsEmpty(variable)) {
            name = qEnvironmentVariable(variable);
            break;
        }
    }
    // "de_DE.UTF-8@euro" -> "de_DE"
    qsizetype end = name.size();
    for (const QLatin1Char mark : {QLatin1Char('.'), QLatin1Char('@')}) {
        if (const qsizetype at = name.indexOf(mark); at >= 0 && at < end)
            end = at;
    }
    const QString base = name.left(end);
    if (base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX"))
        return QLocale::c();
    return QLocale(base);
}

} // namespace

QLocale UserLocale() {
    return LocaleFor("LC_NUMERIC");
}

QLocale CaseLocale() {
    return LocaleFor("LC_CTYPE");
}

std::string CLibraryDecimalSeparator() {
    // "" names each category from the environment, as setlocale(LC_ALL, "")
    // does; LOCPATH is honoured the same way.
    const locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (numeric == static_cast<locale_t>(nullptr))
        return ".";
    const char* point = nl_langinfo_l(RADIXCHAR, numeric);
    std::string separator = point ? point : "";
    freelocale(numeric);
    // The locale's own encoding; a separator that is not UTF-8 (a legacy
    // 8-bit locale's) cannot be matched against the boxes' texts.
    const QString decoded = QString::fromUtf8(separator);
    if (separator.empty() || decoded.toUtf8().toStdString() != separator ||
        decoded.contains(QChar::ReplacementCharacter))
        return ".";
    return separator;
}

std::string ApplyUserLocale() {
    QLocale::setDefault(UserLocale());
    return CLibraryDecimalSeparator();
}

} // namespace platform
