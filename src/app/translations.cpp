// SPDX-License-Identifier: GPL-3.0-or-later
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

namespace brindle {

// Two candidates, the portable one first: for programFolder "/usr/bin" they are
// "/usr/bin/translations" and "/usr/share/brindle/translations", the second cleaned of its "..".
QStringList translationFolders(const QString& programFolder)
{
    const QDir dir(programFolder);
    return {dir.filePath(QStringLiteral("translations")),
            QDir::cleanPath(dir.filePath(QStringLiteral("../share/brindle/translations")))};
}

void installTranslations(QCoreApplication& app, const QLocale& locale, const QString& programFolder,
                         const QString& qtFolder)
{
    // Tries the folders in order and installs the first translator that loads, owned by app; a
    // translator that fails to load is deleted at once, and when none loads nothing is installed.
    auto install = [&](const QString& name, const QStringList& folders) {
        for (const QString& folder : folders) {
            auto* translator = new QTranslator(&app);
            if (translator->load(locale, name, QStringLiteral("_"), folder)) {
                app.installTranslator(translator);
                return;
            }
            delete translator;
        }
    };
    install(QStringLiteral("qtbase"), {qtFolder});
    if (!programFolder.isEmpty()) // else the folders would be the current folder's
        install(QStringLiteral("brindle"), translationFolders(programFolder));
}

} // namespace brindle
