#pragma once
// The machinery behind ReadINI and WriteINI: where the file is, the cache that spares
// re-reading an unchanged file, and how failures reach the user.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brindle::settings {

// The folder that an empty folder argument stands for; set once at start-up.
void setProgramFolder(std::string folder);
const std::string& programFolder();

struct ProfileFailure
{
    std::string path;   // the file, as the user would recognise it
    std::string reason; // what went wrong, in plain words
};
using FailureHandler = std::function<void(const ProfileFailure&)>;

// Keeps a failure handler in place while it lives; move-only.
class FailureSubscription
{
public:
    FailureSubscription() = default;
    FailureSubscription(FailureSubscription&& other) noexcept;
    FailureSubscription& operator=(FailureSubscription&& other) noexcept;
    ~FailureSubscription();

private:
    friend FailureSubscription onReadFailure(FailureHandler);
    friend FailureSubscription onWriteFailure(FailureHandler);
    FailureSubscription(FailureHandler* slot, std::uint64_t id);
    void reset();
    FailureHandler* slot_ = nullptr;
    std::uint64_t id_ = 0;
};

// Called when an existing settings file cannot be read; the read then yields "". The store only
// reports: what follows is the caller's decision. A newer subscription replaces an older one.
[[nodiscard]] FailureSubscription onReadFailure(FailureHandler handler);

// Called when a write cannot be carried out: once, and then not again until a write succeeds,
// so that typing into a field does not raise a message per keystroke.
[[nodiscard]] FailureSubscription onWriteFailure(FailureHandler handler);

// The file's full path from folder and file name: a trailing "\" of the folder is dropped with
// the blanks before it, and "\" joins folder and name. In the platform's native form.
std::string profilePath(std::string_view folder, std::string_view fileName);

// Forgets every cached file (for tests that change files behind the store's back within
// one timestamp tick).
void clearProfileCache();

} // namespace brindle::settings
