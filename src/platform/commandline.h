// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turning a stored command line into a program to run. Links are stored as a file dialog
// returned them: full paths, unquoted even when they hold blanks, sometimes followed by
// arguments, sometimes naming a Windows program.

#include <QString>
#include <QStringList>

namespace brindle {

// Splits arguments the way Windows programs split their command line: blanks separate,
// double quotes group, backslashes are literal unless they precede a quote.
QStringList splitWindowsArguments(const QString& text);

struct LaunchPlan
{
    QString program; // what is executed
    QStringList arguments;
    QString workingDirectory; // the started program's own folder
    QString problem;          // non-empty when nothing can be started; says what was tried
    bool ok() const { return problem.isEmpty(); }
};

// `wine` is the Wine launcher to run Windows programs with, empty when it is not installed.
LaunchPlan planLaunch(const QString& commandLine, const QString& wine);

// How to run one named program with these arguments: directly, through its script's interpreter,
// or through `wine` for a Windows program.
LaunchPlan planProgram(const QString& program, const QStringList& arguments, const QString& wine);

} // namespace brindle
