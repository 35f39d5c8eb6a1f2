// SPDX-License-Identifier: GPL-3.0-or-later
#include "testfolder.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include "profilestore.h"

namespace brindle::test {

// Creates a fresh temporary folder and makes the settings store use it as the program folder; a
// folder that cannot be made stops the whole test program.
TestFolder::TestFolder()
{
    if (!dir_.isValid())
        qFatal("cannot create a temporary folder");
    settings::setProgramFolder(stdPath());
}

TestFolder::~TestFolder()
{
    // Drops cached profiles before the program folder is set back to ".", so the next test reads
    // its own files instead of this test's cache.
    settings::clearProfileCache();
    settings::setProgramFolder(".");
}

QByteArray TestFolder::settings() const
{
    return readFile(QStringLiteral("Settings.ini"));
}

void TestFolder::setSettings(const QByteArray& bytes) const
{
    writeFile(QStringLiteral("Settings.ini"), bytes);
}

void TestFolder::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    // A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(f.fileName()));
}

QByteArray TestFolder::readFile(const QString& name) const
{
    QFile f(file(name));
    // A missing or unreadable file gives empty bytes, so a test can check that nothing was
    // written.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

unsigned long long inodeOf(const QString& path)
{
    struct stat st{};
    // A failing stat, such as for a missing file, gives 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray fixture(const QString& name)
{
    // BRINDLE_TEST_DATA is a string literal joined to "/" at compile time.
    QFile f(QStringLiteral(BRINDLE_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

} // namespace brindle::test
