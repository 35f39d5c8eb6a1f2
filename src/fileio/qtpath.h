// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths between the Qt side and the file services, for Qt users only (the services themselves
// have no Qt). The services take UTF-8 on every system; the system's 8-bit encoding
// (QFile's name encoding) is the ANSI code page on Windows and would lose any other character.

#include <QString>
#include <string>

namespace brindle::fileio {

inline std::string filePath(const QString& path)
{
    return path.toStdString();
}

inline QString qtPath(const std::string& path)
{
    return QString::fromStdString(path);
}

} // namespace brindle::fileio
