// SPDX-License-Identifier: GPL-3.0-or-later
// The user's language: Brindle's translation from where this copy keeps it, and Qt's own for
// the standard buttons.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "translations.h"

// Each row builds a program folder and a translation folder under one temporary root, installs
// translations for one locale, then checks a Brindle string and a Qt button text.
class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void followsTheLocale_data();
    void followsTheLocale();
};

void TestTranslations::followsTheLocale_data()
{
    QTest::addColumn<QString>("qmFolder");      // where the translation lies, below the test's folder
    QTest::addColumn<QString>("programFolder"); // likewise, the program's folder
    QTest::addColumn<QString>("locale");
    // Expected text of "Link box %1" filled in with 3.
    QTest::addColumn<QString>("boxName");
    // Expected caption of the standard Cancel button, which only Qt's own translation supplies.
    QTest::addColumn<QString>("cancel");

    QTest::newRow("portable copy, German")
        << "Brindle/translations"
        << "Brindle"
        << "de_DE" << QString::fromUtf8("Verknüpfungsliste 3") << "Abbrechen";
    // Program in usr/bin and its translation in usr/share/brindle/translations, the installed
    // layout reached from the program folder.
    QTest::newRow("installed copy, German")
        << "usr/share/brindle/translations"
        << "usr/bin"
        << "de_DE" << QString::fromUtf8("Verknüpfungsliste 3") << "Abbrechen";
    // The German file lies where neither layout looks, so Brindle stays English while Qt's German
    // still applies to an Austrian locale.
    QTest::newRow("German, no translation of Brindle") << "elsewhere"
                                                       << "Brindle"
                                                       << "de_AT"
                                                       << "Link box 3"
                                                       << "Abbrechen";
    // Only a German Brindle file exists, so a French locale gets English Brindle text beside
    // French Qt buttons.
    QTest::newRow("French: Qt only") << "Brindle/translations"
                                     << "Brindle"
                                     << "fr_FR"
                                     << "Link box 3"
                                     << "Annuler";
    QTest::newRow("English") << "Brindle/translations"
                             << "Brindle"
                             << "en_US"
                             << "Link box 3"
                             << "Cancel";
}

void TestTranslations::followsTheLocale()
{
    QFETCH(QString, qmFolder);
    QFETCH(QString, programFolder);
    QFETCH(QString, locale);
    QFETCH(QString, boxName);
    QFETCH(QString, cancel);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(qmFolder) && QDir(root.path()).mkpath(programFolder));
    // BRINDLE_TEST_QM comes from the build; every row copies the same German file, named for its
    // language, into that row's qmFolder.
    QVERIFY(QFile::copy(QStringLiteral(BRINDLE_TEST_QM),
                        QDir(root.filePath(qmFolder)).filePath("brindle_de.qm")));

    // Qt's own translations are taken from the folder QLibraryInfo reports.
    brindle::installTranslations(*qApp, QLocale(locale), root.filePath(programFolder),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The context and source text must match the .qm entry exactly, or the lookup falls back to
    // the source text.
    QCOMPARE(QCoreApplication::translate("brindle::frmMain", "Link box %1").arg(3), boxName);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);

    // Otherwise this row's translators would still be installed when the next row checks its own
    // locale.
    qDeleteAll(qApp->findChildren<QTranslator*>()); // each takes itself out
}

// QTEST_MAIN gives a QApplication, which the button box needs.
QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
