// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machinery behind ReadINI and WriteINI: where the file is, the cache that spares
// re-reading an unchanged file, and how failures reach the user.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brindle::settings {

// The folder that an empty folder argument stands for; set once at start-up. Its bytes are used
// exactly as given (any byte but NUL may be part of a folder name).
void setProgramFolder(std::string folder);
const std::string& programFolder();

struct ProfileFailure
{
    std::string path;   // the file, as the user would recognise it
    std::string reason; // what went wrong, in plain words
};
using FailureHandler = std::function<void(const ProfileFailure&)>;

// Failure handlers are registered for as long as the returned subscription lives. There is one
// handler per kind: a new subscription replaces the previous handler, and destroying a
// subscription clears only its own handler (not one that replaced it). Not thread-safe, like
// the rest of the store.
class FailureSubscription
{ // move-only; unregisters its handler when destroyed
public:
    FailureSubscription() = default;
    FailureSubscription(FailureSubscription&&) noexcept;
    FailureSubscription& operator=(FailureSubscription&&) noexcept;
    ~FailureSubscription();
    FailureSubscription(const FailureSubscription&) = delete;
    FailureSubscription& operator=(const FailureSubscription&) = delete;

    // Whether this subscription's handler is still the registered one.
    bool active() const;

private:
    friend FailureSubscription onReadFailure(FailureHandler handler);
    friend FailureSubscription onWriteFailure(FailureHandler handler);
    enum class Kind
    {
        Read,
        Write
    };
    FailureSubscription(Kind kind, std::uint64_t id) : kind_(kind), id_(id) {}
    void release();

    Kind kind_ = Kind::Read;
    std::uint64_t id_ = 0; // 0: holds nothing
};

// Called when an existing settings file cannot be read; the read then yields "". Whether the
// program goes on is the handler's decision. Without a handler the failure goes to stderr.
[[nodiscard]] FailureSubscription onReadFailure(FailureHandler handler);

// Called when a write cannot be carried out: once, and then not again until a write succeeds
// (or a new handler is registered), so that typing into a field does not raise a message per
// keystroke.
[[nodiscard]] FailureSubscription onWriteFailure(FailureHandler handler);

// While one of these lives, every settings file is looked at (and read, if it changed) once, at
// its first read in the scope; later reads of it in the scope see that same version, so a
// window filled from many keys never mixes two versions of the file. The store's own writes in
// the scope are seen at once. Scopes nest; the outermost one decides. Outside any scope every
// read looks at the file again.
class ReadSnapshot
{
public:
    ReadSnapshot();
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
};

// Settings files larger than this are refused: the largest the program writes is a few MB.
inline constexpr std::uint64_t kMaxProfileBytes = 64ull << 20;

// The file's full path from folder and file name, in the platform's native form. The program
// folder (an empty `folder`, or the start of a `folder` built from it) is used byte for byte;
// in what the caller wrote after it, and in any other folder, "\" is a separator. A trailing
// "\" of the caller's part is dropped with the blanks before it.
std::string profilePath(std::string_view folder, std::string_view fileName);

// Forgets every cached file (for tests that change files behind the store's back within
// one timestamp tick).
void clearProfileCache();

} // namespace brindle::settings
