// SPDX-License-Identifier: GPL-3.0-or-later
// Takes any bytes as a PPF patch, applies or undoes it on a generated map through the library
// and checks the outcome against a small in-memory reference applier written here from the
// format alone: the same refusals, the same "already patched", the same resulting bytes, the
// map untouched whenever nothing was done, and no file left beside it but the map (and the
// safety copy, which must hold the map as it was). One mode makes a patch from the map and a
// changed copy instead, and checks that applying and undoing it give both files back.
//
// Input layout: 4 control bytes, then the patch.
//   byte 0: bit 0 undo instead of apply, bit 1 with a safety copy, bits 2-3 how the map's
//           bytes are made, bit 4 make-and-apply mode
//   bytes 1-3: the map's size (little-endian, at most 256 KiB)
//   byte 3 also seeds the map's bytes

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ppf.h"

namespace {

using Bytes = std::vector<unsigned char>;
namespace ppf = brindle::ppf;

// Scratch folder for every run, empty until setUp creates it; removeFolder relies on that
// emptiness to do nothing before set-up.
std::string g_dir;
// Text describing the current run, cleared for each input and extended by checkApply or checkMake
// before any check, so failure can print what was being tried.
std::string g_what;

// Unlinks each entry of the scratch folder and then removes it; it goes one level deep only, which
// is enough because the checks only ever create plain files there.
void removeFolder()
{
    if (g_dir.empty())
        return;
    if (DIR* d = ::opendir(g_dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                ::unlink((g_dir + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(g_dir.c_str());
}

// std::abort skips atexit handlers, so the folder is removed here before aborting.
[[noreturn]] void failure(const std::string& what)
{
    std::fprintf(stderr, "\n==== ppf check failed: %s\n  run: %s\n", what.c_str(), g_what.c_str());
    removeFolder();
    std::abort();
}

// Runs once per process: later calls return at once because g_dir is already set.
void setUp()
{
    if (!g_dir.empty())
        return;
    // Uses /dev/shm when writable, falling back to /tmp.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/fuzz-ppf-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_dir = tmpl;
    // Removes the folder on a normal exit; failure covers the abort path.
    std::atexit(removeFolder);
}

std::string at(const char* name)
{
    return g_dir + "/" + name;
}

void writeFile(const std::string& path, const unsigned char* data, std::size_t n)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty file is made by open and close alone; fwrite is only called when there are bytes.
    if (!f || (n && std::fwrite(data, 1, n, f) != n) || std::fclose(f) != 0)
        failure("cannot write " + path);
}

// A missing file ends the run through failure rather than reading as empty.
Bytes readFile(const std::string& path)
{
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        failure("cannot read " + path);
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Sorted so the list compares directly with the sorted list of expected names.
std::vector<std::string> entries()
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(g_dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------------------------
// The reference: the whole patch in memory, read straight from the format's description.

enum class Ref
{
    Done,
    Nothing,
    Refused
};

// Little-endian value of n bytes at pos, with no bounds check; callers must ensure pos + n fits.
// Example: bytes 20 93 00 00 with n = 4 give 0x9320.
std::uint64_t le(const Bytes& b, std::size_t pos, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[pos + static_cast<std::size_t>(i)];
    return v;
}

// Bounds-checked match, so probing near the end of a short patch is false rather than an
// out-of-range read.
bool textAt(const Bytes& b, std::size_t pos, std::string_view text)
{
    return pos + text.size() <= b.size() && std::memcmp(b.data() + pos, text.data(), text.size()) == 0;
}

// Done fills result and count, Nothing sets only count, and Refused sets neither; record parsing
// and the validation block are checked in that order.
Ref reference(const Bytes& p, const Bytes& map, bool undoing, Bytes& result, std::uint64_t& count)
{
    const std::string_view begin = "@BEGIN_FILE_ID.DIZ", end = "@END_FILE_ID.DIZ";
    const std::size_t size = p.size();
    // Header is "PPF", a version digit 1 to 3, then '0'.
    if (size < 5 || !textAt(p, 0, "PPF") || p[3] < '1' || p[3] > '3' || p[4] != '0')
        return Ref::Refused;
    const int v = p[3] - '0';
    // Byte 5 must be the version minus one, for example 2 in a PPF3 patch.
    if (size < 6 || p[5] != v - 1)
        return Ref::Refused;
    std::size_t first = 0, last = size;
    int offsetBytes = 4;
    bool undo = false, hasBlock = false;
    // Offset in the map of the 1024-byte validation block; only version 3's byte 56 changes it.
    std::uint64_t blockAt = 0x9320;
    if (v == 1) {
        // Version 1 has a 56-byte header, no validation block and no description trailer.
        if (size < 56)
            return Ref::Refused;
        first = 56;
    } else {
        if (size < 60)
            return Ref::Refused;
        if (v == 2) {
            // Version 2 always carries the block (60 header bytes plus 1024 = 1084), and bytes
            // 56-59 must give the map's exact size.
            if (size < 1084 || le(p, 56, 4) != map.size())
                return Ref::Refused;
            hasBlock = true;
        } else {
            // Version 3 flag bytes 57 (block present) and 58 (undo data) must be 0 or 1, and byte
            // 56 may only be 0 or 1 when a block is present.
            if (p[57] > 1 || p[58] > 1 || (p[57] == 1 && p[56] > 1) || (p[57] == 1 && size < 1084))
                return Ref::Refused;
            hasBlock = p[57] == 1;
            undo = p[58] == 1;
            blockAt = p[56] == 1 ? 0x80A0 : 0x9320;
            offsetBytes = 8;
        }
        first = hasBlock ? 1084 : 60;
        // Description trailer length field: 2 bytes in version 3, 4 in version 2; ".DIZ" right
        // before it is searched for only within the last min(room, 40) bytes.
        const std::size_t lenBytes = v == 3 ? 2 : 4;
        const std::size_t room = size - first;
        const std::size_t t = std::min<std::size_t>(room, 40);
        if (t >= lenBytes + 4 && textAt(p, size - lenBytes - 4, ".DIZ")) {
            const std::uint64_t len = le(p, size - lenBytes, static_cast<int>(lenBytes));
            // Bytes cut from the end: begin marker, text, end marker, length. Example: version 3
            // with length 10 gives 18 + 10 + 16 + 2 = 46.
            const std::uint64_t area = begin.size() + len + end.size() + lenBytes;
            if (t < end.size() + lenBytes || !textAt(p, size - lenBytes - end.size(), end) || area > room ||
                !textAt(p, size - area, begin))
                return Ref::Refused;
            last = size - area;
        } else {
            // Without a matching ".DIZ" before the length field, an end marker ending up to 8
            // bytes before the end still refuses, so a broken trailer is never parsed as records.
            for (std::size_t k = 0; k <= 8; ++k)
                if (t >= end.size() + k && textAt(p, size - k - end.size(), end))
                    return Ref::Refused;
        }
    }
    // Undoing needs the undo flag, which only version 3 can set.
    if (undoing && !undo)
        return Ref::Refused;

    // Map bytes of the validation block, zero-padded past the map's end; undoing records overwrite
    // it so it is compared against the state before the patch.
    Bytes area(1024, 0);
    for (std::size_t i = 0; i < 1024 && blockAt + i < map.size(); ++i)
        area[i] = map[blockAt + i];
    struct Rec
    {
        std::uint64_t offset;
        const unsigned char* bytes;
        unsigned n;
    };
    std::vector<Rec> recs;
    std::uint64_t mapEnd = map.size();
    bool same = true;
    // Each record: offset (4 bytes, or 8 in version 3), a length byte n, n new bytes, then n old
    // bytes when undo data is present.
    for (std::size_t pos = first; pos < last;) {
        const std::size_t left = last - pos;
        // A begin marker where a record should start refuses the patch.
        if (left >= begin.size() && textAt(p, pos, begin))
            return Ref::Refused;
        if (left < static_cast<std::size_t>(offsetBytes) + 1)
            return Ref::Refused;
        const unsigned n = p[pos + static_cast<std::size_t>(offsetBytes)];
        const std::size_t total = static_cast<std::size_t>(offsetBytes) + 1 + n * (undo ? 2u : 1u);
        if (left < total)
            return Ref::Refused;
        const std::uint64_t offset = le(p, pos, offsetBytes);
        // A record may start at the current end but not past it; mapEnd grows as records extend.
        // Example: a 100-byte map with a 5-byte record at 100 lets the next start at 105.
        if (offset > mapEnd)
            return Ref::Refused;
        mapEnd = std::max<std::uint64_t>(mapEnd, offset + n);
        const unsigned char* data = p.data() + pos + offsetBytes + 1;
        const unsigned char* bytes = undoing ? data + n : data;
        // Compared against the original map, not the result so far; it stays true only while every
        // record's bytes are already in place.
        if (same)
            same = offset + n <= map.size() &&
                   std::equal(bytes, bytes + n, map.begin() + static_cast<long>(offset));
        if (undoing && hasBlock)
            for (unsigned i = 0; i < n; ++i)
                if (offset + i >= blockAt && offset + i < blockAt + 1024)
                    area[offset + i - blockAt] = bytes[i];
        recs.push_back({offset, bytes, n});
        pos += total;
    }
    // Set before the Nothing return so checkApply can compare info's record count on that path
    // too.
    count = recs.size();
    if (same)
        return Ref::Nothing;
    // Reached only when something would change, so an already patched map reads as Nothing even if
    // the block differs.
    if (hasBlock && !std::equal(area.begin(), area.end(), p.begin() + 60))
        return Ref::Refused;
    // Records apply in order, so later ones overwrite earlier ones; resize fills any gap with
    // zeros.
    result = map;
    for (const auto& r : recs) {
        if (r.offset + r.n > result.size())
            result.resize(r.offset + r.n);
        std::copy(r.bytes, r.bytes + r.n, result.begin() + static_cast<long>(r.offset));
    }
    return Ref::Done;
}

// Style 0 is all zeros, styles 1 and 2 mix the index with seed, and style 3 spreads bits by a
// multiplication.
Bytes makeMap(unsigned style, std::size_t size, unsigned seed)
{
    Bytes map(size);
    for (std::size_t i = 0; i < size; ++i) {
        switch (style) {
        case 0:
            map[i] = 0;
            break;
        case 1:
            map[i] = static_cast<unsigned char>(i * seed);
            break;
        case 2:
            map[i] = static_cast<unsigned char>(i ^ seed);
            break;
        default:
            map[i] = static_cast<unsigned char>((i * 2654435761u + seed) >> 13);
            break;
        }
    }
    return map;
}

// Returns "?" for any value the switch does not list.
const char* name(ppf::Status s)
{
    switch (s) {
    case ppf::Status::Done:
        return "Done";
    case ppf::Status::NothingToDo:
        return "NothingToDo";
    case ppf::Status::Refused:
        return "Refused";
    case ppf::Status::Cancelled:
        return "Cancelled";
    case ppf::Status::Failed:
        return "Failed";
    }
    return "?";
}

void checkApply(const Bytes& patch, const Bytes& map, bool undoing, bool safety)
{
    writeFile(at("map.bin"), map.data(), map.size());
    writeFile(at("p.ppf"), patch.data(), patch.size());
    ppf::ApplyOptions options;
    if (safety)
        options.safetyCopy = at("safety.map");
    // The library and the reference run on the same bytes; the reference never yields Cancelled or
    // Failed, so those statuses always fail below.
    auto r = undoing ? ppf::undo(at("map.bin"), at("p.ppf"), options)
                     : ppf::apply(at("map.bin"), at("p.ppf"), options);
    Bytes expected;
    std::uint64_t count = 0;
    const Ref ref = reference(patch, map, undoing, expected, count);
    g_what += std::string(undoing ? " undo" : " apply") + (safety ? " with safety copy" : "") + ", map of " +
              std::to_string(map.size()) + " bytes, patch of " + std::to_string(patch.size()) +
              " bytes: " + name(r.status) + ": " + ppf::codeName(r.code);
    const ppf::Status want = ref == Ref::Done      ? ppf::Status::Done
                             : ref == Ref::Nothing ? ppf::Status::NothingToDo
                                                   : ppf::Status::Refused;
    if (r.status != want)
        failure(std::string("status differs from the reference, which says ") + name(want));
    // Every result must carry a code that has a name.
    if (std::string(ppf::codeName(r.code)) == "?")
        failure("no code");
    const Bytes after = readFile(at("map.bin"));
    // Names the folder must hold afterwards; safety.map joins them only after a Done with a safety
    // copy.
    std::vector<std::string> files = {"map.bin", "p.ppf"};
    if (r.status == ppf::Status::Done) {
        if (after != expected)
            failure("patched map differs from the reference");
        if (r.records != count)
            failure("record count differs from the reference");
        if (safety) {
            files.push_back("safety.map");
            if (readFile(at("safety.map")) != map)
                failure("safety copy is not the map as it was");
        }
    } else if (after != map) {
        failure("map changed although nothing was done");
    }
    std::sort(files.begin(), files.end());
    if (entries() != files)
        failure("other files beside the map");
    // info is only asked about patches the library accepted, and must see as many records as the
    // reference.
    if (r.status != ppf::Status::Refused) {
        auto shown = ppf::info(at("p.ppf"));
        if (shown.status != ppf::Status::Done || shown.patch.records != count)
            failure(std::string("info disagrees with a patch that was used: ") + ppf::codeName(shown.code));
    }
    ::unlink(at("safety.map").c_str());
}

void checkMake(const Bytes& changes, const Bytes& map)
{
    // The modded file: the map with the input's bytes laid over it from a chosen offset,
    // possibly past its end.
    Bytes modded = map;
    // Start offset for the overlay. Example: a 1000-byte map and changes[0] = 3 give 771 % 1001 =
    // 771; changes[1] onward are XORed in from there, and bytes past the end are appended.
    const std::size_t from = changes.empty() ? 0 : (changes[0] * 257u) % (map.size() + 1);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        std::size_t pos = from + i - 1;
        if (pos >= modded.size())
            modded.push_back(changes[i]);
        else
            modded[pos] ^= changes[i];
    }
    writeFile(at("unmodded.bin"), map.data(), map.size());
    writeFile(at("modded.bin"), modded.data(), modded.size());
    writeFile(at("map.bin"), map.data(), map.size());
    g_what += " make, map of " + std::to_string(map.size()) + ", modded of " + std::to_string(modded.size());
    auto made = ppf::make(at("unmodded.bin"), at("modded.bin"), at("p.ppf"));
    // Two equal files must give NothingToDo and no patch use.
    if (modded == map) {
        if (made.status != ppf::Status::NothingToDo)
            failure(std::string("make of two equal files: ") + ppf::codeName(made.code));
    } else {
        if (made.status != ppf::Status::Done)
            failure(std::string("make: ") + ppf::codeName(made.code));
        auto applied = ppf::apply(at("map.bin"), at("p.ppf"));
        if (applied.status != ppf::Status::Done || readFile(at("map.bin")) != modded)
            failure(std::string("a made patch does not give the modded file: ") +
                    ppf::codeName(applied.code));
        // PPF 3.0 cannot shorten a file: the undo puts zeros where the patch added bytes, and
        // finds nothing to do when the added bytes were zeros and nothing else changed.
        auto undone = ppf::undo(at("map.bin"), at("p.ppf"));
        // Expected state after undo: the map zero-extended to the modded length.
        Bytes back = map;
        back.resize(modded.size(), 0);
        // Example: a 10-byte map whose modded copy only gains two zero bytes at the end makes back
        // equal to modded, so undo finds nothing to do.
        const auto expected = back == modded ? ppf::Status::NothingToDo : ppf::Status::Done;
        if (undone.status != expected || readFile(at("map.bin")) != back)
            failure(std::string("a made patch does not undo: ") + ppf::codeName(undone.code));
    }
    // Every file this mode made is removed, so the folder must end up empty.
    for (const char* f : {"unmodded.bin", "modded.bin", "map.bin", "p.ppf"})
        ::unlink(at(f).c_str());
    if (!entries().empty())
        failure("files left behind");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Shorter inputs lack the four control bytes.
    if (size < 4)
        return 0;
    setUp();
    g_what.clear();
    const unsigned control = data[0];
    // Size from bytes 1 and 2 plus the low two bits of byte 3, at most 256 KiB; example bytes 00
    // 00 03 give 3 << 16 = 196608.
    const std::size_t mapSize = (data[1] | data[2] << 8 | (data[3] & 3u) << 16) % (256 * 1024 + 1);
    const Bytes map = makeMap((control >> 2) & 3, mapSize, data[3]);
    const Bytes patch(data + 4, data + size);
    if (control & 16)
        checkMake(patch, map);
    else
        checkApply(patch, map, control & 1, control & 2);
    // Clears the folder after each input so the next run starts empty.
    for (const auto& f : entries())
        ::unlink(at(f.c_str()).c_str());
    return 0;
}
