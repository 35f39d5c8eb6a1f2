// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line as UTF-8, whatever form the system hands it over in.

#include <string>
#include <vector>

namespace brindle::fileio {

// The arguments after the program's name. Windows passes `argv` in the ANSI code page, which
// loses every character outside it, so there they are taken from the wide command line.
std::vector<std::string> utf8Arguments(int argc, char** argv);

} // namespace brindle::fileio
