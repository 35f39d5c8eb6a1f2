// SPDX-License-Identifier: GPL-3.0-or-later
// What every test program does before its tests run.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "findchild.h"

namespace {

std::terminate_handler previousTerminate = nullptr;

// QtTest 6.4 records the failure of a missing control, prints its totals and then rethrows the
// exception out of qExec. End with a plain failing exit then, instead of an abort and a crash
// report.
[[noreturn]] void endOnMissingChild()
{
    try {
        if (std::current_exception())
            std::rethrow_exception(std::current_exception());
    } catch (const brindle::test::MissingChild&) {
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    } catch (...) {
    }
    previousTerminate ? previousTerminate() : std::abort();
    std::abort();
}

const bool installed = [] {
    previousTerminate = std::set_terminate(endOnMissingChild);
    return true;
}();

} // namespace
