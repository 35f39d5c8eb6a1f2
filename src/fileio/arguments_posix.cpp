// SPDX-License-Identifier: GPL-3.0-or-later
#include "arguments.h"

namespace brindle::fileio {

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    // File names are bytes here and are passed on as they are.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

} // namespace brindle::fileio
