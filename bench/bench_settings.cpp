// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the settings store answers the start-up reads and stores one setting, measured
// against what the same work costs without the store: the file parsed once and looked up in
// memory, and a plain write + fsync + rename of the same bytes.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "modINI.h"
#include "profilestore.h"
#include "profiletext.h"
#include "settingsfile.h"
#include "settingskeys.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace keys = brindle::keys;
namespace settings = brindle::settings;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// What a run read, so that the compiler keeps every read and both sides can be compared.
struct Digest
{
    std::uint64_t hash = 1469598103934665603ull;
    long reads = 0;
    void add(const std::string& s)
    {
        for (unsigned char c : s)
            hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xff) * 1099511628211ull;
        ++reads;
    }
    bool operator==(const Digest&) const = default;
};

const std::string kFile(keys::kSettingsFile);

// The reads of the main window's Form_Load, in its order, through ReadINI.
Digest startupReads()
{
    Digest d;
    std::int16_t counts[keys::kLinkBoxCount];
    for (int n = 1; n <= keys::kLinkBoxCount; ++n) {
        const std::string text =
            ReadINI(std::string(keys::kEntries), keys::comboSection(n), kFile, keys::kCountWidth, {});
        d.add(text);
        counts[n - 1] = keys::parseCount(text);
    }
    for (int n = 1; n <= keys::kLinkBoxCount; ++n) {
        const std::string section = keys::comboSection(n);
        d.add(ReadINI(section, std::string(keys::kVisible), kFile, keys::kVisibleWidth, {}));
        d.add(ReadINI(section, std::string(keys::kName), kFile, keys::kBoxNameWidth, {}));
        for (int k = 1; k <= counts[n - 1]; ++k)
            d.add(ReadINI(section, keys::itemKey(k), kFile, keys::kItemWidth, {}));
    }
    d.add(ReadINI(std::string(keys::kWebsite), std::string(keys::kName), kFile, keys::kSiteNameWidth, {}));
    return d;
}

// The floor: the bytes parsed once, then the same lookups in memory.
Digest lookupsIn(const settings::ProfileText& text);
Digest startupLookups(const std::string& bytes)
{
    return lookupsIn(settings::ProfileText(bytes));
}

// The same lookups in a text parsed beforehand: what the reads cost without any file work.
Digest lookupsIn(const settings::ProfileText& text)
{
    Digest d;
    auto get = [&](const std::string& section, const std::string& key) {
        std::string v = text.value(section, key).value_or(std::string());
        d.add(v);
        return v;
    };
    std::int16_t counts[keys::kLinkBoxCount];
    for (int n = 1; n <= keys::kLinkBoxCount; ++n)
        counts[n - 1] = keys::parseCount(get(std::string(keys::kEntries), keys::comboSection(n)));
    for (int n = 1; n <= keys::kLinkBoxCount; ++n) {
        const std::string section = keys::comboSection(n);
        get(section, std::string(keys::kVisible));
        get(section, std::string(keys::kName));
        for (int k = 1; k <= counts[n - 1]; ++k)
            get(section, keys::itemKey(k));
    }
    get(std::string(keys::kWebsite), std::string(keys::kName));
    return d;
}

// One stat() per read: the check for a changed file that every ReadINI makes.
double statOnlyMs(const std::string& path, long calls)
{
    struct stat st;
    long ok = 0;
    const auto t0 = Clock::now();
    for (long i = 0; i < calls; ++i)
        ok += ::stat(path.c_str(), &st) == 0;
    const double ms = msSince(t0);
    if (ok != calls)
        std::fprintf(stderr, "stat failed on %s\n", path.c_str());
    return ms;
}

struct ReadResult
{
    std::string label;
    size_t bytes = 0;
    int keys = 0;
    long reads = 0;
    double firstMs = 0;       // the first run of the process
    double coldMs = 0;        // median, cache emptied before each run
    double warmMs = 0;        // median, file cached and unchanged
    double floorMs = 0;       // median, parse once + lookups
    double justWrittenMs = 0; // median, right after a WriteINI of the file
    double statMs = 0;        // median, the stat() calls alone
    double parseMs = 0;       // median, building ProfileText alone
    double lookupsMs = 0;     // median, lookups alone in a text parsed beforehand
    double snapshotMs = 0;    // median, ReadINI inside one ReadSnapshot (file cached)
    bool same = false;
};

ReadResult benchReads(const char* label, int entriesPerBox, int reps)
{
    ReadResult r;
    r.label = label;
    const bench::SettingsFile file = bench::makeSettingsFile(entriesPerBox);
    r.bytes = file.bytes.size();
    r.keys = file.keys;
    const std::string folder = bench::makeTempFolder("settings");
    const std::string path = folder + "/" + kFile;
    bench::writeFileOrDie(path, file.bytes);
    bench::letFileAge();
    settings::setProgramFolder(folder);
    settings::clearProfileCache();

    // The process's very first run: nothing cached, the file in the operating system's cache
    // since it was just written.
    auto t0 = Clock::now();
    const Digest first = startupReads();
    r.firstMs = msSince(t0);
    r.reads = first.reads;
    r.same = first == startupLookups(file.bytes);

    std::vector<double> cold, warm, floor, stats, parses, justWritten, lookups, snapshots;
    const settings::ProfileText preParsed(file.bytes);
    for (int i = 0; i < reps; ++i) {
        settings::clearProfileCache();
        t0 = Clock::now();
        r.same &= startupReads() == first;
        cold.push_back(msSince(t0));
    }
    // Warm and floor take turns so that a slow patch of the machine hits both alike.
    for (int i = 0; i < reps; ++i) {
        t0 = Clock::now();
        r.same &= startupReads() == first;
        warm.push_back(msSince(t0));
        t0 = Clock::now();
        r.same &= startupLookups(file.bytes) == first;
        floor.push_back(msSince(t0));
        stats.push_back(statOnlyMs(path, first.reads));
        t0 = Clock::now();
        const settings::ProfileText parsed(file.bytes);
        parses.push_back(msSince(t0));
        r.same &= !parsed.bytes().empty();
        t0 = Clock::now();
        r.same &= lookupsIn(preParsed) == first;
        lookups.push_back(msSince(t0));
        t0 = Clock::now();
        {
            const settings::ReadSnapshot snapshot; // one look at the file, as a window's fill makes
            r.same &= startupReads() == first;
        }
        snapshots.push_back(msSince(t0));
    }
    // Reads right after a write, as when a window reloads the boxes after saving.
    const int writeReps = std::max(3, reps / 4);
    const std::string name = keys::comboSection(1);
    for (int i = 0; i < writeReps; ++i) {
        WriteINI(name, std::string(keys::kName), bench::boxName(1) + (i % 2 ? " (B)" : " (A)"), kFile, {});
        t0 = Clock::now();
        startupReads();
        justWritten.push_back(msSince(t0));
    }
    r.coldMs = median(cold);
    r.warmMs = median(warm);
    r.floorMs = median(floor);
    r.statMs = median(stats);
    r.parseMs = median(parses);
    r.lookupsMs = median(lookups);
    r.snapshotMs = median(snapshots);
    r.justWrittenMs = median(justWritten);
    r.same &= minimum(warm) > 0; // nothing optimised away
    bench::removeFolder(folder, {kFile});
    return r;
}

// --- Writes ------------------------------------------------------------------------------------

using bench::readFile;
using bench::replaceFile;

struct WriteResult
{
    size_t bytes = 0;
    size_t keyOffset = 0;
    int runs = 0;
    double writeIniMs = 0;
    double baselineMs = 0;       // with fsync of the folder, as WriteINI does
    double baselineNoDirMs = 0;  // without it, for information
    double spacedWriteIniMs = 0; // WriteINI with the file older than the store's 20 ms window
    bool verified = false;
};

WriteResult benchWrites(int entriesPerBox, int runs)
{
    WriteResult r;
    r.runs = runs;
    const bench::SettingsFile file = bench::makeSettingsFile(entriesPerBox);
    const std::string folder = bench::makeTempFolder("write");
    const std::string path = folder + "/" + kFile;
    const std::string baselinePath = folder + "/Baseline.ini";
    bench::writeFileOrDie(path, file.bytes);
    bench::writeFileOrDie(baselinePath, file.bytes);
    bench::letFileAge();
    settings::setProgramFolder(folder);
    settings::clearProfileCache();

    // A key in the middle of the file; the two values have the same length so that every write
    // stores the same number of bytes.
    const int middleBox = bench::kBoxes / 2 + 1;
    const std::string section = keys::comboSection(middleBox);
    const std::string key = keys::itemKey(1);
    const std::string values[2] = {bench::itemText(middleBox, 1) + " (A)",
                                   bench::itemText(middleBox, 1) + " (B)"};
    r.keyOffset = file.bytes.find("[" + section + "]");

    // The exact bytes WriteINI produces for each value, for the baseline to write.
    std::string expected[2];
    for (int v = 0; v < 2; ++v)
        expected[v] = *settings::ProfileText(file.bytes).withValue(section, key, values[v]);
    r.bytes = expected[0].size();

    ReadINI(section, key, kFile, keys::kItemWidth, {}); // cached, as in a running program
    std::vector<double> writeIni, baseline, baselineNoDir, spaced;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        WriteINI(section, key, values[i % 2], kFile, {});
        writeIni.push_back(msSince(t0));
        t0 = Clock::now();
        ok &= replaceFile(folder, baselinePath, expected[i % 2], true);
        baseline.push_back(msSince(t0));
        t0 = Clock::now();
        ok &= replaceFile(folder, baselinePath, expected[(i + 1) % 2], false);
        baselineNoDir.push_back(msSince(t0));
    }
    r.verified = ok && readFile(path) == expected[(runs - 1) % 2] &&
                 ReadINI(section, key, kFile, keys::kItemWidth, {}) == values[(runs - 1) % 2];

    // The same writes spaced out, as a user editing one field after another makes them.
    const int spacedRuns = std::max(5, runs / 3);
    for (int i = 0; i < spacedRuns; ++i) {
        bench::letFileAge();
        const auto t0 = Clock::now();
        WriteINI(section, key, values[(runs + i) % 2], kFile, {});
        spaced.push_back(msSince(t0));
    }

    r.writeIniMs = median(writeIni);
    r.baselineMs = median(baseline);
    r.baselineNoDirMs = median(baselineNoDir);
    r.spacedWriteIniMs = median(spaced);
    bench::removeFolder(folder, {kFile, "Baseline.ini"});
    return r;
}

// --- Adversarial shape ---------------------------------------------------------------------------

struct ShapeResult
{
    double parseMs = 0; // median, ProfileText alone
    double readMs = 0;  // median, one ReadINI with the cache emptied (stat, read, parse, lookup)
    size_t bytes = 0;
};

// `lines` lines that each open a section, closed (a normal file of empty sections) or not (a
// file that once made the parse search back to the start of the file on every line).
ShapeResult benchShape(int lines, bool closed, int reps)
{
    std::string bytes;
    for (int i = 1; i <= lines; ++i)
        bytes += "[section" + std::to_string(i) + (closed ? "]\r\n" : "\r\n");
    bytes += "[Entries]\r\ncombo1=5\r\n";
    ShapeResult r;
    r.bytes = bytes.size();
    const std::string folder = bench::makeTempFolder("shape");
    bench::writeFileOrDie(folder + "/" + kFile, bytes);
    bench::letFileAge();
    settings::setProgramFolder(folder);
    std::vector<double> parses, reads;
    bool ok = true;
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        const settings::ProfileText text(bytes);
        parses.push_back(msSince(t0));
        ok &= text.value("Entries", "combo1") == std::string("5");
        settings::clearProfileCache();
        t0 = Clock::now();
        ok &= ReadINI("Entries", "combo1", kFile, keys::kCountWidth, {}) == "5";
        reads.push_back(msSince(t0));
    }
    if (!ok)
        std::fprintf(stderr, "the %s file did not read as written\n", closed ? "closed" : "unclosed");
    r.parseMs = median(parses);
    r.readMs = median(reads);
    bench::removeFolder(folder, {kFile});
    return r;
}

const char* verdict(double ratio, double goal)
{
    return ratio <= goal ? "PASS" : "MISS";
}

void printReads(const ReadResult& r, int reps)
{
    std::printf("\n== Start-up reads, %s file: %zu bytes, %d keys, %ld reads per run ==\n", r.label.c_str(),
                r.bytes, r.keys, r.reads);
    std::printf("  ReadINI, first run of the process     %10.3f ms\n", r.firstMs);
    std::printf("  ReadINI, cold (cache emptied)         %10.3f ms   median of %d\n", r.coldMs, reps);
    std::printf("  ReadINI, warm (file cached, unchanged)%10.3f ms   median of %d  (%.3f us per read)\n",
                r.warmMs, reps, r.warmMs * 1000 / static_cast<double>(r.reads));
    std::printf("  floor: parse once + lookups in memory %10.3f ms   median of %d\n", r.floorMs, reps);
    std::printf("  ratio warm ReadINI / floor            %10.2f   (goal <= 6)\n", r.warmMs / r.floorMs);
    std::printf("  ratio cold ReadINI / floor            %10.2f\n", r.coldMs / r.floorMs);
    std::printf("  lookups alone (text parsed beforehand)%10.3f ms   median of %d\n", r.lookupsMs, reps);
    std::printf("  ReadINI in one ReadSnapshot           %10.3f ms   median of %d\n", r.snapshotMs, reps);
    std::printf("  ratio warm ReadINI / lookups alone    %10.2f\n", r.warmMs / r.lookupsMs);
    std::printf("  ratio snapshot ReadINI / lookups alone%10.2f\n", r.snapshotMs / r.lookupsMs);
    std::printf("  for information: parse alone %.3f ms; %ld stat() calls alone %.3f ms;\n"
                "    the same reads right after a WriteINI %.3f ms\n",
                r.parseMs, r.reads, r.statMs, r.justWrittenMs);
    std::printf("  results of ReadINI and floor identical: %s\n", r.same ? "yes" : "NO");
}

} // namespace

int main()
{
    constexpr int kTypical = 10, kLargest = 999;
    const int typicalReps = 201, largestReps = 31, writeRuns = 30;
    std::printf("Settings store benchmark (%s build)\n",
#ifdef NDEBUG
                "optimised"
#else
                "debug"
#endif
    );
    std::printf("Folder: %s; times are wall-clock medians.\n",
                std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");

    const ReadResult typical = benchReads("typical (8 x 10)", kTypical, typicalReps);
    printReads(typical, typicalReps);
    const ReadResult largest = benchReads("largest (8 x 999)", kLargest, largestReps);
    printReads(largest, largestReps);

    constexpr int kShapeLines = 100000;
    const ShapeResult closed = benchShape(kShapeLines, true, 5), unclosed = benchShape(kShapeLines, false, 5);
    std::printf("\n== %d section lines (%zu bytes), closed and never closed ==\n", kShapeLines,
                unclosed.bytes);
    std::printf("  %-36s %12s %12s\n", "", "closed", "unclosed");
    std::printf("  %-36s %9.3f ms %9.3f ms\n", "parse alone (median of 5)", closed.parseMs, unclosed.parseMs);
    std::printf("  %-36s %9.3f ms %9.3f ms\n", "first ReadINI (median of 5)", closed.readMs, unclosed.readMs);
    std::printf("  ratio unclosed / closed, parse      %9.2f\n", unclosed.parseMs / closed.parseMs);

    // Rounds alternate with the baseline inside each round; their spread shows how much a busy
    // machine moves the ratio.
    constexpr int kWriteRounds = 7;
    std::vector<double> ratios;
    WriteResult w;
    bool writesVerified = true;
    for (int round = 0; round < kWriteRounds; ++round) {
        w = benchWrites(kLargest, writeRuns);
        writesVerified &= w.verified;
        ratios.push_back(w.writeIniMs / w.baselineMs);
    }
    std::printf("\n== One WriteINI in the middle of the largest file (%zu bytes, key at byte %zu) ==\n",
                w.bytes, w.keyOffset);
    std::printf("  WriteINI includes: the update lock on the folder, stat, new bytes as three pieces of the\n"
                "    cached text, lstat of the file, its write permission, an unnamed work file, three\n"
                "    writes, fchmod, fsync, its name (linkat), rename, close, fsync of the folder, stat,\n"
                "    the edit made in the cached text.\n");
    std::printf("  Baseline includes: temporary file, write of the same bytes, fsync, close, rename,\n"
                "    fsync of the folder.\n");
    std::printf("  last round: WriteINI %.3f ms, baseline %.3f ms (medians of %d, alternating)\n",
                w.writeIniMs, w.baselineMs, w.runs);
    std::printf(
        "  ratio WriteINI / baseline over %d rounds: min %.2f  median %.2f  max %.2f   (goal <= 1.5)\n",
        kWriteRounds, minimum(ratios), median(ratios), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("  for information: baseline without folder fsync %.3f ms; WriteINI with the file older "
                "than 20 ms %.3f ms\n",
                w.baselineNoDirMs, w.spacedWriteIniMs);
    std::printf("  file holds the last value written: %s\n", writesVerified ? "yes" : "NO");
    w.verified = writesVerified;

    const double rt = typical.warmMs / typical.floorMs, rl = largest.warmMs / largest.floorMs;
    const double ct = typical.coldMs / typical.floorMs, cl = largest.coldMs / largest.floorMs;
    const double rw = median(ratios);
    std::printf("\n== Summary ==\n");
    std::printf("  %-42s %9s %8s %6s\n", "measure", "ratio", "goal", "");
    std::printf("  %-42s %9.2f %8s %6s\n", "start-up reads, typical, warm / floor", rt, "<= 6",
                verdict(rt, 6));
    std::printf("  %-42s %9.2f %8s %6s\n", "start-up reads, largest, warm / floor", rl, "<= 6",
                verdict(rl, 6));
    std::printf("  %-42s %9.2f %8s %6s\n", "start-up reads, typical, cold / floor", ct, "<= 6",
                verdict(ct, 6));
    std::printf("  %-42s %9.2f %8s %6s\n", "start-up reads, largest, cold / floor", cl, "<= 6",
                verdict(cl, 6));
    std::printf("  %-42s %9.2f %8s %6s\n", "WriteINI, largest / write+fsync+rename (median)", rw, "<= 1.5",
                verdict(rw, 1.5));
    std::printf("  %-42s %9.2f %8s %6s\n", "100,000 unclosed / closed section lines",
                unclosed.parseMs / closed.parseMs, "~1", "");
    const bool valid = typical.same && largest.same && w.verified;
    if (!valid)
        std::printf("  WARNING: a result check failed; the numbers above are not trustworthy.\n");
    return valid ? 0 : 1;
}
