// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary folder whose own name holds blanks, filled with the kinds of files a stored
// command line can name: Linux programs, scripts, Windows programs, plain files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace brindle::test {

class ProgramFolder
{
public:
    ProgramFolder() : dir_(QDir::tempPath() + QStringLiteral("/brindle launch XXXXXX"))
    {
        if (!dir_.isValid())
            qFatal("cannot create a temporary folder");
    }

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }
    // "{root}" in `text` becomes the folder's path.
    QString expand(const QString& text) const
    {
        return QString(text).replace(QStringLiteral("{root}"), path());
    }
    QStringList expand(const QStringList& texts) const
    {
        QStringList out;
        for (const QString& t : texts)
            out << expand(t);
        return out;
    }

    void write(const QString& relative, const QByteArray& bytes, bool executable) const
    {
        const QString full = file(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(full));
        f.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (executable)
            p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (!f.setPermissions(p))
            qFatal("cannot set permissions of %s", qPrintable(full));
    }

    // A copy of a real Linux program under another name.
    void copyProgram(const QString& from, const QString& relative) const
    {
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(from));
        write(relative, source.readAll(), true);
    }

    // kind: elf, mz, mz-exec, sh, sh-noexec, env-noexec, text, dir
    void make(const QString& kind, const QString& relative) const
    {
        if (kind == QLatin1String("elf"))
            copyProgram(QStringLiteral("/bin/true"), relative);
        else if (kind == QLatin1String("mz") || kind == QLatin1String("mz-exec"))
            write(relative, QByteArray("MZ\x90\0\3\0\0\0", 8) + QByteArray(120, '\0'),
                  kind == QLatin1String("mz-exec"));
        else if (kind == QLatin1String("sh") || kind == QLatin1String("sh-noexec"))
            write(relative, "#!/bin/sh\nexit 0\n", kind == QLatin1String("sh"));
        else if (kind == QLatin1String("env-noexec"))
            write(relative, "#!/usr/bin/env  bash  \r\nexit 0\n", false);
        else if (kind == QLatin1String("text"))
            write(relative, "just some notes\n", false);
        else if (kind == QLatin1String("dir"))
            QDir().mkpath(file(relative));
        else
            qFatal("unknown kind %s", qPrintable(kind));
    }

    // Each entry is "kind:relative path".
    void make(const QStringList& entries) const
    {
        for (const QString& e : entries)
            make(e.section(u':', 0, 0), e.section(u':', 1));
    }

private:
    QTemporaryDir dir_;
};

} // namespace brindle::test
