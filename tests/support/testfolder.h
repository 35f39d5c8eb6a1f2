// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh program folder per test: the settings store points at it while the object lives.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <string>

namespace brindle::test {

class TestFolder
{
public:
    TestFolder();
    ~TestFolder();

    QString path() const { return dir_.path(); }
    std::string stdPath() const { return dir_.path().toStdString(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

    // The settings file's bytes; writing them replaces the file as another program would.
    QByteArray settings() const;
    void setSettings(const QByteArray& bytes) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// The file's inode number, 0 when it does not exist: a rewrite by rename changes it.
unsigned long long inodeOf(const QString& path);

// Reads a fixture from tests/data.
QByteArray fixture(const QString& name);

} // namespace brindle::test
