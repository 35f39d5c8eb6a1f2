// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings files as a user's Settings.ini looks after years of adding tools: eight link boxes
// with an item and a link per entry, the favourite site and the odd chore settings. Shared by
// the benchmarks so that both measure the same bytes.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "settingskeys.h"

namespace bench {

inline constexpr int kBoxes = brindle::keys::kLinkBoxCount;

// Display text of entry k of box n: what the box lists, short enough for the read width (63).
inline std::string itemText(int n, int k)
{
    return "Tool " + std::to_string(k) + " of box " + std::to_string(n) + " - map and tag editor";
}

// A command line of the length tools installed under long folder names have; kept below the
// link read width of 127 characters.
inline std::string linkText(int n, int k)
{
    const std::string kk = std::to_string(k);
    return "/home/user/Modding Tools/Box " + std::to_string(n) + " Utilities/Tool " + kk + "/bin/tool" + kk +
           ".exe --open \"/home/user/Maps/map" + kk + ".map\"";
}

inline std::string boxName(int n)
{
    return "Box " + std::to_string(n) + " tools";
}

struct SettingsFile
{
    std::string bytes;
    int entriesPerBox = 0;
    int keys = 0; // key lines in the file
};

inline SettingsFile makeSettingsFile(int entriesPerBox)
{
    SettingsFile f;
    f.entriesPerBox = entriesPerBox;
    std::string& s = f.bytes;
    auto line = [&](const std::string& text) {
        s += text;
        s += "\r\n";
    };
    auto key = [&](const std::string& k, const std::string& v) {
        line(k + "=" + v);
        ++f.keys;
    };
    line("[Entries]");
    for (int n = 1; n <= kBoxes; ++n)
        key("combo" + std::to_string(n), std::to_string(entriesPerBox));
    for (int n = 1; n <= kBoxes; ++n) {
        line("[combo" + std::to_string(n) + "]");
        key("name", boxName(n));
        key("visible", "1");
        for (int k = 1; k <= entriesPerBox; ++k) {
            key("item" + std::to_string(k), itemText(n, k));
            key("link" + std::to_string(k), linkText(n, k));
        }
    }
    line("[Website]");
    key("name", "Example Modding Site");
    key("URL", "http://modding.example.org/");
    line("[FTP]");
    key("xboxip", "192.168.0.20");
    key("xboxuser", "xbox");
    key("xboxpass", "xbox");
    key("remotefolder", "/E/Games/Maps");
    line("[Other]");
    key("modfolder", "/home/user/Maps/Mods");
    line("[Options]");
    key("BackupPath", "/home/user/Maps/Backup");
    return f;
}

// The item texts of one box as the window lists them, built in memory.
inline std::vector<std::string> itemTexts(int n, int entriesPerBox)
{
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(entriesPerBox));
    for (int k = 1; k <= entriesPerBox; ++k)
        items.push_back(itemText(n, k));
    return items;
}

// A fresh folder under $TMPDIR (or /tmp); exits on failure since nothing can be measured then.
inline std::string makeTempFolder(const char* tag)
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/brindle-" + tag + ".XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "cannot create a folder under %s: %s\n", tmpl.c_str(), std::strerror(errno));
        std::exit(2);
    }
    return tmpl;
}

inline void writeFileOrDie(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(2);
    }
}

// The store re-checks the bytes of a file modified within the last 20 ms (one clock tick may
// hide a second change). A settings file at start-up is normally far older than that, so the
// benchmarks wait until the file they just wrote has left that window.
inline void letFileAge()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

inline bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The bare work of replacing a file durably: temporary file in the same folder, write, fsync,
// close, rename over the target, and (when `syncFolder`) fsync of the folder.
inline bool replaceFile(const std::string& folder, const std::string& target, const std::string& bytes,
                        bool syncFolder)
{
    std::string tmp = folder + "/.baseline.XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (syncFolder) {
        const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0)
            return false;
        ok = ::fsync(dfd) == 0;
        ::close(dfd);
    }
    return ok;
}

inline std::string readFile(const std::string& path)
{
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

inline void removeFolder(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        ::unlink((folder + "/" + n).c_str());
    ::rmdir(folder.c_str());
}

} // namespace bench
