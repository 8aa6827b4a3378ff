#pragma once

// C library locales generated for a test into a private folder that LOCPATH
// names, so that the system's locales are left as they are and no root is
// needed. Needs localedef (libc-bin) and the locale sources (package
// `locales`).

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testing_support {

class GeneratedLocales {
public:
    // Generates each of `names` ("de_DE", ...) in UTF-8, under the name
    // locale-gen gives it (NAME.utf8, which "NAME.UTF-8" finds too), and
    // points LOCPATH at them. Returns an empty text, or why they could not be made.
    QString Generate(const QStringList& names) {
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QString& name : names) {
            if (!QFile::exists(QStringLiteral("/usr/share/i18n/locales/") + name))
                return name + QStringLiteral(": no locale source (package locales)");
            auto run = std::make_unique<QProcess>();
            run->setProcessChannelMode(QProcess::MergedChannels);
            run->start(QStringLiteral("localedef"),
                       {QStringLiteral("-i"), name, QStringLiteral("-f"), QStringLiteral("UTF-8"),
                        dir_.filePath(name + QStringLiteral(".utf8"))});
            runs.push_back(std::move(run));
        }
        QString failed;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            QProcess& run = *runs[i];
            if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit ||
                run.exitCode() != 0)
                failed += names[int(i)] + QStringLiteral(": localedef: ") +
                          QString::fromLocal8Bit(run.readAll()) + run.errorString() + u'\n';
        }
        if (!failed.isEmpty())
            return failed;
        qputenv("LOCPATH", QFile::encodeName(dir_.path()));
        return {};
    }

private:
    QTemporaryDir dir_;
};

} // namespace testing_support
