// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's language: Brindle's own texts and Qt's (the standard buttons, the file dialog).

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace brindle {

// Where Brindle's .qm files lie for a program in `programFolder`: beside it in a portable copy,
// in <prefix>/share/brindle when installed.
QStringList translationFolders(const QString& programFolder);

// Installs Qt's and Brindle's translations for `locale` into `app`; what is missing is left
// out, so the texts stay English.
void installTranslations(QCoreApplication& app, const QLocale& locale, const QString& programFolder,
                         const QString& qtFolder);

} // namespace brindle
