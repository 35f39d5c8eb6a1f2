// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Points HOME and XDG_DATA_HOME at a temporary folder while the object lives, so that files the
// program moves to the trash land in a trash of the test's own. Files to be trashed should lie
// in temporary folders too (same file system as this one).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace brindle::test {

class PrivateTrash
{
public:
    PrivateTrash() : oldHome_(qgetenv("HOME")), oldData_(qgetenv("XDG_DATA_HOME"))
    {
        if (!dir_.isValid())
            qFatal("cannot create a temporary folder");
        qputenv("HOME", QFile::encodeName(dir_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
    }
    ~PrivateTrash()
    {
        qputenv("HOME", oldHome_);
        if (oldData_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData_);
    }

    // A file in the trash by its name, and the names there.
    QString file(const QString& name) const
    {
        return dir_.filePath(QStringLiteral("data/Trash/files/") + name);
    }
    QString info(const QString& name) const
    {
        return dir_.filePath(QStringLiteral("data/Trash/info/") + name + QStringLiteral(".trashinfo"));
    }
    QStringList names() const
    {
        return QDir(dir_.filePath(QStringLiteral("data/Trash/files"))).entryList(QDir::Files | QDir::Hidden);
    }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldData_;
};

} // namespace brindle::test
