#pragma once
// The desktop's own choice of program for a kind of address. One implementation per desktop
// family, chosen by CMake.

#include <QByteArray>
#include <QString>

namespace brindle {

// The desktop file of the program the desktop opens `scheme` addresses ("http", "ftp") with;
// empty when none is set. Answered by the desktop's own records, without starting a program.
QByteArray schemeHandlerEntry(const QString& scheme);

} // namespace brindle
