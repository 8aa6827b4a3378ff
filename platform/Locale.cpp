#include "Locale.h"

#include <QString>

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

std::string ApplyUserLocale() {
    const QLocale locale = UserLocale();
    QLocale::setDefault(locale);
    const QString point = locale.decimalPoint();
    return point.isEmpty() ? std::string(".") : point.toStdString();
}

} // namespace platform
