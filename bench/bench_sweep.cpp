// SPDX-License-Identifier: GPL-3.0-or-later
// What the start-up sweep of work files left by killed runs costs: removeStaleWorkFiles on a
// program folder as Brindle lays it out, and on folders crowded with other files (a copy
// unpacked into Downloads), each with a few stale work files to remove in every round.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bigfile.h"

namespace {

using Clock = std::chrono::steady_clock;

void touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_sweep.XXXXXX";
    if (!::mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("removeStaleWorkFiles, median of %d runs, 3 stale work files removed each run\n", runs);
    std::printf("%10s %12s\n", "entries", "time (us)");
    int status = 0;
    for (int entries : {4, 100, 1000, 10000}) {
        const std::string folder = base + "/f" + std::to_string(entries);
        ::mkdir(folder.c_str(), 0755);
        for (int i = 0; i < entries; ++i)
            touch(folder + "/file" + std::to_string(i));
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < 3; ++k)
                touch(folder + "/.brindle-work-stale" + std::to_string(k));
            const auto start = Clock::now();
            brindle::fileio::removeStaleWorkFiles(folder);
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            if (::access((folder + "/.brindle-work-stale0").c_str(), F_OK) == 0) {
                std::fprintf(stderr, "a stale work file was left\n");
                status = 1;
            }
        }
        std::printf("%10d %12.1f\n", entries, median(times));
        for (int i = 0; i < entries; ++i)
            ::unlink((folder + "/file" + std::to_string(i)).c_str());
        ::rmdir(folder.c_str());
    }
    ::rmdir(base.c_str());
    return status;
}
