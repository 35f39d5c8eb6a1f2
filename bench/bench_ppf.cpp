// SPDX-License-Identifier: GPL-3.0-or-later
// The PPF library on a map of 300 MB and a patch of about 20,000 scattered records plus one 2 MB
// changed block:
// - make, against reading both files once (the least any maker must do);
// - apply with the safety copy, against a plain durable copy of the map (1 MiB loop, fsync,
//   rename): the apply writes a whole new map too, so that copy is its floor. Goal: <= 1.3.
// The files live in a fresh folder under $TMPDIR (or /tmp), removed at the end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ppf.h"

namespace {

// Not a multiple of kChunk: 286 full chunks and a last one of 107,264 bytes.
constexpr std::uint64_t kMapSize = 300ull * 1000 * 1000;
constexpr std::size_t kChunk = 1 << 20;
constexpr int kScattered = 20000;
// The 2 MB block starts inside chunk 143 (which begins at 149,946,368) and ends inside chunk 144,
// so it straddles a chunk boundary.
constexpr std::uint64_t kBlockAt = 150ull * 1000 * 1000;
constexpr std::uint64_t kBlockSize = 2ull * 1000 * 1000;

// Set once in main from mkdtemp; read by at() and by cleanUp at exit.
std::string g_dir;

// std::exit runs the atexit handlers, so cleanUp also removes the files after a failure.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_ppf: %s\n", what.c_str());
    std::exit(1);
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

template <class F> double timed(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return seconds(std::chrono::steady_clock::now() - start);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Upper middle for an even count; the default three runs give the second value after sorting.
    return v[v.size() / 2];
}

std::string at(const std::string& name)
{
    return g_dir + "/" + name;
}

void writeAll(int fd, const unsigned char* p, std::size_t n)
{
    // Loops over partial writes; a write that returns 0 also counts as failure.
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            fail(std::string("write: ") + std::strerror(errno));
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

struct Change
{
    std::uint64_t offset;
    unsigned length;
};

// The map and its modded twin, written side by side from one pseudo-random stream.
void generate(const std::vector<Change>& changes)
{
    int a = ::open(at("map.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int b = ::open(at("modded.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (a < 0 || b < 0)
        fail("cannot create the files");
    std::vector<unsigned char> chunk(kChunk), modded(kChunk);
    // A fixed starting state, advanced by a fixed step and mixed into 8 bytes per step, makes both
    // files identical from run to run.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Index of the first change not yet fully written; it only moves forward, which needs changes
    // sorted by offset.
    std::size_t next = 0;
    for (std::uint64_t pos = 0; pos < kMapSize; pos += kChunk) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, kMapSize - pos));
        for (std::size_t i = 0; i < n; i += 8) {
            state += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            std::memcpy(chunk.data() + i, &z, std::min<std::size_t>(8, n - i));
        }
        std::memcpy(modded.data(), chunk.data(), n);
        // Changes that start before this chunk ends are applied, clamped to the chunk; each
        // flipped byte is taken from chunk, not from modded, so overlapping changes flip a byte
        // once rather than flipping it back.
        for (std::size_t k = next; k < changes.size() && changes[k].offset < pos + n; ++k) {
            const auto& c = changes[k];
            for (std::uint64_t o = std::max(c.offset, pos); o < c.offset + c.length && o < pos + n; ++o)
                modded[o - pos] = static_cast<unsigned char>(chunk[o - pos] ^ 0xA5);
        }
        // Skips changes that ended in this chunk; a straddling one, such as the block in chunk
        // 143, stays for the next chunk.
        while (next < changes.size() && changes[next].offset + changes[next].length <= pos + n)
            ++next;
        writeAll(a, chunk.data(), n);
        writeAll(b, modded.data(), n);
    }
    // Both files reach the disk before any timing, so the first timed run does not pay for this
    // write-back.
    if (::fsync(a) != 0 || ::fsync(b) != 0 || ::close(a) != 0 || ::close(b) != 0)
        fail("cannot write the files");
}

// Reads both files once, side by side, in 1 MiB steps: the least any maker must do.
void readBoth()
{
    int a = ::open(at("map.bin").c_str(), O_RDONLY);
    int b = ::open(at("modded.bin").c_str(), O_RDONLY);
    std::vector<unsigned char> x(kChunk), y(kChunk);
    std::uint64_t sum = 0;
    for (;;) {
        ssize_t n = ::read(a, x.data(), kChunk);
        ssize_t m = ::read(b, y.data(), kChunk);
        // Stops at the end of the shorter file; the two files have the same size.
        if (n <= 0 || m <= 0)
            break;
        sum += x[0] + y[0];
    }
    ::close(a);
    ::close(b);
    if (sum == 1)
        std::printf(" ");
}

// The floor for an apply: a plain durable copy of the map beside it.
void durableCopy()
{
    int in = ::open(at("map.bin").c_str(), O_RDONLY);
    std::string tmp = at(".copy.tmp");
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        fail("cannot copy");
    std::vector<unsigned char> buf(kChunk);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), kChunk);
        if (n < 0)
            fail("read");
        if (n == 0)
            break;
        writeAll(out, buf.data(), static_cast<std::size_t>(n));
    }
    // The data is synced before the rename, and the folder is synced after it so the new name is
    // durable too, as an apply must do.
    if (::fsync(out) != 0 || ::close(out) != 0 || ::rename(tmp.c_str(), at("copy.bin").c_str()) != 0)
        fail("cannot finish the copy");
    ::close(in);
    int dir = ::open(g_dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

// Compares the files in 1 MiB steps; different read lengths or a missing file give false; both
// files reaching their end with all bytes equal give true.
bool sameFiles(const std::string& x, const std::string& y)
{
    FILE* a = std::fopen(x.c_str(), "rb");
    FILE* b = std::fopen(y.c_str(), "rb");
    std::vector<unsigned char> p(kChunk), q(kChunk);
    bool same = a && b;
    while (same) {
        std::size_t n = std::fread(p.data(), 1, kChunk, a);
        std::size_t m = std::fread(q.data(), 1, kChunk, b);
        same = n == m && std::memcmp(p.data(), q.data(), n) == 0;
        if (n == 0)
            break;
    }
    if (a)
        std::fclose(a);
    if (b)
        std::fclose(b);
    return same;
}

void cleanUp()
{
    // Unlinking a file that was never made just fails quietly; rmdir only removes folders that are
    // already empty.
    for (const char* f : {"map.bin", "modded.bin", "copy.bin", ".copy.tmp", "p.ppf", "Resources/safety.map"})
        ::unlink(at(f).c_str());
    ::rmdir(at("Resources").c_str());
    ::rmdir(g_dir.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    // Reads "--runs N" anywhere in the arguments, the last one winning; a non-number gives 0,
    // which is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-ppf-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        fail("cannot create a folder under $TMPDIR");
    g_dir = tmpl;
    // Registered only after g_dir is set, so cleanUp never works on an empty folder name.
    std::atexit(cleanUp);
    ::mkdir(at("Resources").c_str(), 0755);

    std::mt19937_64 rng(42);
    std::vector<Change> changes;
    for (int i = 0; i < kScattered; ++i)
        changes.push_back({rng() % (kMapSize - 16), static_cast<unsigned>(1 + rng() % 8)});
    changes.push_back({kBlockAt, static_cast<unsigned>(kBlockSize)});
    // generate walks the changes once in file order, so this sort is required.
    std::sort(changes.begin(), changes.end(),
              [](const Change& x, const Change& y) { return x.offset < y.offset; });
    std::printf("Generating a %.0f MB map and its modded twin in %s ...\n", kMapSize / 1e6, g_dir.c_str());
    std::fflush(stdout);
    generate(changes);

    std::vector<double> read, make, copy, apply, undo, applyBare;
    brindle::ppf::Report made;
    for (int i = 0; i < runs; ++i) {
        read.push_back(timed(readBoth));
        make.push_back(
            timed([&] { made = brindle::ppf::make(at("map.bin"), at("modded.bin"), at("p.ppf")); }));
        if (!made.ok())
            fail(brindle::ppf::codeName(made.code));
    }
    // Zero-initialised, so the printed size is 0 if stat fails.
    struct stat st
    {
    };
    ::stat(at("p.ppf").c_str(), &st);
    std::printf("Patch: %llu records, %.1f MB (with undo data and validation block)\n",
                static_cast<unsigned long long>(made.records), st.st_size / 1e6);

    brindle::ppf::ApplyOptions withSafety;
    withSafety.safetyCopy = at("Resources/safety.map");
    // Each round starts with a fresh copy.bin of the unpatched map. On the first round, the
    // patched map is checked against modded.bin and the safety copy against that pre-patch copy.
    // The last undo restores the map for the next round.
    for (int i = 0; i < runs; ++i) {
        copy.push_back(timed(durableCopy));
        brindle::ppf::Report r;
        apply.push_back(timed([&] { r = brindle::ppf::apply(at("map.bin"), at("p.ppf"), withSafety); }));
        if (!r.ok())
            fail(brindle::ppf::codeName(r.code));
        if (i == 0 && (!sameFiles(at("map.bin"), at("modded.bin")) ||
                       !sameFiles(at("Resources/safety.map"), at("copy.bin"))))
            fail("the patched map or the safety copy is wrong");
        undo.push_back(timed([&] { r = brindle::ppf::undo(at("map.bin"), at("p.ppf"), withSafety); }));
        if (!r.ok())
            fail(brindle::ppf::codeName(r.code));
        applyBare.push_back(timed([&] { r = brindle::ppf::apply(at("map.bin"), at("p.ppf")); }));
        if (!r.ok())
            fail(brindle::ppf::codeName(r.code));
        r = brindle::ppf::undo(at("map.bin"), at("p.ppf"));
        if (!r.ok())
            fail(brindle::ppf::codeName(r.code));
    }
    // copy.bin holds the map as it was before the last round's apply, so a full apply/undo cycle
    // must match it.
    if (!sameFiles(at("map.bin"), at("copy.bin")))
        fail("apply and undo did not give the map back");

    std::printf("\nMedians of %d runs (page cache warm; fsync included where written):\n", runs);
    std::printf("  make                          %7.3f s\n", median(make));
    std::printf("  read both files once          %7.3f s   make / read = %.2f\n", median(read),
                median(make) / median(read));
    std::printf("  durable copy of the map       %7.3f s\n", median(copy));
    // For example 1.2 s against a 1.0 s copy prints 1.20, within the goal.
    std::printf("  apply with safety copy        %7.3f s   apply / copy = %.2f (goal <= 1.3)\n",
                median(apply), median(apply) / median(copy));
    std::printf("  undo with safety copy         %7.3f s\n", median(undo));
    std::printf("  apply without safety copy     %7.3f s\n", median(applyBare));
    // The per-run values are printed in run order, unsorted, to show spread next to the medians.
    std::printf("  all runs: make");
    for (double v : make)
        std::printf(" %.3f", v);
    std::printf(" | read");
    for (double v : read)
        std::printf(" %.3f", v);
    std::printf(" | copy");
    for (double v : copy)
        std::printf(" %.3f", v);
    std::printf(" | apply");
    for (double v : apply)
        std::printf(" %.3f", v);
    std::printf("\n");
    return 0;
}
