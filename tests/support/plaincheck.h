// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test programs without Qt, for builds that have none (the Windows build). A check that fails
// prints where it is and what it found and marks its test failed; main() runs the tests and
// returns non-zero when any failed, so CTest sees it.
//
//   int main() { return plaincheck::run({{"name", testFunction}, ...}); }

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

namespace plaincheck {

struct State
{
    bool testFailed = false;
    std::string row; // the table row being checked, for the message
};

inline State& state()
{
    static State s;
    return s;
}

// Bytes as the message shows them: printable ASCII as it is, anything else as \xNN.
inline std::string shown(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

template <typename T> std::string shown(const T& v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

inline bool fail(const char* file, int line, const std::string& what)
{
    state().testFailed = true;
    std::fprintf(stderr, "  FAIL %s:%d%s%s: %s\n", file, line, state().row.empty() ? "" : " in row ",
                 state().row.c_str(), what.c_str());
    return false;
}

template <typename A, typename B>
bool equal(const A& actual, const B& expected, const char* a, const char* b, const char* file, int line)
{
    if (actual == expected)
        return true;
    return fail(file, line,
                std::string(a) + " is \"" + shown(actual) + "\", " + b + " is \"" + shown(expected) + "\"");
}

// Names the table row that the next checks belong to, until the next call.
inline void row(std::string name)
{
    state().row = std::move(name);
}

using Test = std::pair<const char*, std::function<void()>>;

inline int run(std::initializer_list<Test> tests)
{
    int failed = 0;
    for (const Test& t : tests) {
        state() = State{};
        t.second();
        std::printf("%s %s\n", state().testFailed ? "FAIL" : "PASS", t.first);
        std::fflush(stdout);
        failed += state().testFailed ? 1 : 0;
    }
    std::printf("%d of %d tests failed\n", failed, static_cast<int>(tests.size()));
    return failed == 0 ? 0 : 1;
}

} // namespace plaincheck

#define CHECK(cond) ((cond) ? true : plaincheck::fail(__FILE__, __LINE__, "not true: " #cond))
#define CHECK_EQ(actual, expected)                                                                           \
    plaincheck::equal((actual), (expected), #actual, #expected, __FILE__, __LINE__)
