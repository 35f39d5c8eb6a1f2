#pragma once
// The machinery behind ReadINI and WriteINI: where the file is, the cache that spares
// re-reading an unchanged file, and how failures reach the user.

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

// Called when an existing settings file cannot be read. The program's handler ends the
// program; if a handler returns, the read yields "".
void setReadFailureHandler(FailureHandler handler);

// Called when a write cannot be carried out: once, and then not again until a write succeeds,
// so that typing into a field does not raise a message per keystroke.
void setWriteFailureHandler(FailureHandler handler);

// The file's full path from folder and file name: a trailing "\" of the folder is dropped with
// the blanks before it, and "\" joins folder and name. In the platform's native form.
std::string profilePath(std::string_view folder, std::string_view fileName);

// Forgets every cached file (for tests that change files behind the store's back within
// one timestamp tick).
void clearProfileCache();

} // namespace brindle::settings
