// brindle-ppf: the PPF library from the command line, for scripts. Unlike the PPF 3.0 tools it
// says through its exit status what happened.

#include <csignal>
#include <cstdio>
#include <getopt.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "fileio.h"
#include "ppf.h"

namespace {

enum Exit
{
    kDone = 0,
    kRefused = 1,
    kUsage = 2,
    kNothingToDo = 3,
    kFailed = 4,
    kCancelled = 5
};

const char* const kHelp = R"(Usage: brindle-ppf COMMAND [OPTIONS] FILES

Commands:
  apply [-s COPY] MAP PATCH     apply a PPF 1.0, 2.0 or 3.0 patch to MAP
  undo  [-s COPY] MAP PATCH     put back the bytes that a PPF 3.0 patch with undo data
                                replaced in MAP
  make  [-d TEXT] [-f DIZ] [--no-undo] [--no-validation] [--image 0|1] UNMODDED MODDED PATCH
                                write a PPF 3.0 patch that turns UNMODDED into MODDED
                                (with undo data and validation block unless told otherwise)
  info  PATCH                   show a patch's version, description, FILE_ID.DIZ text and
                                number of records

Options:
  -s, --safety-copy COPY   keep MAP as it was before in COPY (replaced without asking)
  -d, --description TEXT   the patch's description, at most 50 bytes
  -f, --file-id-diz FILE   store the text of FILE (at most 3072 bytes) as FILE_ID.DIZ
      --no-undo            make a patch without undo data
      --no-validation      make a patch without validation block
      --image 0|1          take the validation block at 0x9320 (0, BIN, default) or 0x80A0 (1, GI)
  -p, --progress           show progress on standard error
  -h, --help               show this text
      --version            show the version

A long option takes its value as the next argument or after "=" (--description=TEXT).

Every check is made before anything is written, and MAP is never changed in place: the result
is written beside it and takes its place only when complete. Ctrl+C cancels and leaves MAP as
it was.

Exit status:
  0  done
  1  refused: the patch is damaged or does not fit MAP, MAP is one you may not change
     (read-only, or another user's), or the files cannot make a patch; nothing was written
  2  wrong command line
  3  nothing to do: MAP already holds the patch's bytes (undo: already holds the old ones),
     or, for make, the two files are the same
  4  failed: a file could not be read or written; nothing was changed
  5  cancelled; nothing was changed
)";

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onSignal(int)
{
    interrupted = 1;
}

int usage(const std::string& problem)
{
    std::cerr << "brindle-ppf: " << problem << "\nTry 'brindle-ppf --help'.\n";
    return kUsage;
}

int exitFor(brindle::ppf::Status status)
{
    using brindle::ppf::Status;
    switch (status) {
    case Status::Done:
        return kDone;
    case Status::NothingToDo:
        return kNothingToDo;
    case Status::Refused:
        return kRefused;
    case Status::Cancelled:
        return kCancelled;
    case Status::Failed:
        break;
    }
    return kFailed;
}

brindle::ppf::Progress makeProgress(bool show)
{
    return [show, last = -1](std::uint64_t done, std::uint64_t total) mutable {
        if (show && total > 0) {
            int percent = static_cast<int>(done * 100 / total);
            if (percent != last) {
                std::fprintf(stderr, "\r%3d%%", percent);
                if (percent == 100)
                    std::fputc('\n', stderr);
                last = percent;
            }
        }
        return interrupted == 0;
    };
}

int report(const brindle::ppf::Report& r)
{
    (r.ok() || r.status == brindle::ppf::Status::NothingToDo ? std::cout : std::cerr) << r.message << "\n";
    return exitFor(r.status);
}

std::string hex(std::uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << v;
    return s.str();
}

int showInfo(const std::string& patch)
{
    auto r = brindle::ppf::info(patch);
    if (!r.ok())
        return report(r);
    const auto& p = r.patch;
    std::cout << "Version:      PPF " << static_cast<int>(p.version) << ".0\n"
              << "Description:  " << p.description << "\n";
    if (p.inputSize)
        std::cout << "For size:     " << *p.inputSize << " bytes\n";
    std::cout << "Validation:   ";
    if (p.hasValidation)
        std::cout << "yes, 1024 bytes at " << hex(p.imageType == 1 ? 0x80A0 : 0x9320) << "\n";
    else
        std::cout << "no\n";
    std::cout << "Undo data:    " << (p.hasUndo ? "yes" : "no") << "\n"
              << "Records:      " << p.records << "\n";
    if (p.fileIdDiz)
        std::cout << "FILE_ID.DIZ:\n"
                  << *p.fileIdDiz << (p.fileIdDiz->empty() || p.fileIdDiz->back() != '\n' ? "\n" : "");
    return kDone;
}

} // namespace

int main(int argc, char** argv)
{
    // UTF-8 on every system (Windows hands over its wide command line).
    std::vector<std::string> utf8 = brindle::ppf::utf8Arguments(argc, argv);
    if (utf8.empty())
        return usage("no command given");
    // The command comes first; options and files follow in any order, as getopt_long sorts them.
    std::string command;
    std::vector<char*> args{argv[0]};
    std::size_t first = 0;
    if (utf8[0].empty() || utf8[0][0] != '-') {
        command = utf8[0];
        first = 1;
    }
    for (std::size_t i = first; i < utf8.size(); ++i)
        args.push_back(utf8[i].data());
    args.push_back(nullptr);
    enum LongOnly
    {
        kNoUndo = 256,
        kNoValidation,
        kImage,
        kVersion
    };
    static const option kOptions[] = {{"safety-copy", required_argument, nullptr, 's'},
                                      {"description", required_argument, nullptr, 'd'},
                                      {"file-id-diz", required_argument, nullptr, 'f'},
                                      {"no-undo", no_argument, nullptr, kNoUndo},
                                      {"no-validation", no_argument, nullptr, kNoValidation},
                                      {"image", required_argument, nullptr, kImage},
                                      {"progress", no_argument, nullptr, 'p'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, kVersion},
                                      {nullptr, 0, nullptr, 0}};
    const bool applying = command == "apply" || command == "undo";
    const bool making = command == "make";
    brindle::ppf::ApplyOptions applyOptions;
    brindle::ppf::MakeOptions makeOptions;
    bool progress = false;
    opterr = 0; // the messages below say it our way
    const int count = static_cast<int>(args.size()) - 1;
    for (int c; (c = getopt_long(count, args.data(), ":s:d:f:ph", kOptions, nullptr)) != -1;) {
        // The option as typed, for the messages.
        const std::string typed = args[static_cast<std::size_t>(optind) - 1];
        const std::string name = typed.substr(0, typed.find('='));
        auto notFor = [&] {
            return usage("unknown option " + name + (command.empty() ? "" : " for " + command));
        };
        switch (c) {
        case 'h':
            std::cout << kHelp;
            return kDone;
        case kVersion:
            std::cout << "brindle-ppf " << BRINDLE_VERSION << "\n";
            return kDone;
        case 's':
            if (!applying)
                return notFor();
            applyOptions.safetyCopy = optarg;
            break;
        case 'd':
            if (!making)
                return notFor();
            makeOptions.description = optarg;
            break;
        case 'f': {
            if (!making)
                return notFor();
            // Through the file services, which take UTF-8 names on every system.
            std::string text;
            brindle::fileio::Error error;
            if (!brindle::fileio::readWholeFile(optarg, text, error)) {
                std::cerr << "brindle-ppf: cannot read " << optarg << ": " << error.reason << "\n";
                return kFailed;
            }
            makeOptions.fileIdDiz = std::move(text);
            break;
        }
        case kNoUndo:
            if (!making)
                return notFor();
            makeOptions.undoData = false;
            break;
        case kNoValidation:
            if (!making)
                return notFor();
            makeOptions.validation = false;
            break;
        case kImage: {
            if (!making)
                return notFor();
            const std::string type = optarg;
            if (type != "0" && type != "1")
                return usage("--image needs 0 or 1");
            makeOptions.imageType = type == "1" ? 1 : 0;
            break;
        }
        case 'p':
            progress = true;
            break;
        case ':':
            if (optopt == kImage)
                return usage("--image needs 0 or 1");
            return usage(name + (optopt == 'd' ? " needs a text" : " needs a file name"));
        default:
            return usage("unknown option " +
                         (optopt && optopt < 256 ? std::string("-") + char(optopt) : name) +
                         (command.empty() ? "" : " for " + command));
        }
    }
    if (command.empty())
        return usage("no command given");
    const std::vector<std::string> files(args.begin() + optind, args.end() - 1);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (command == "apply" || command == "undo") {
        if (files.size() != 2)
            return usage(command + " needs a map and a patch");
        applyOptions.progress = makeProgress(progress);
        return report(command == "apply" ? brindle::ppf::apply(files[0], files[1], applyOptions)
                                         : brindle::ppf::undo(files[0], files[1], applyOptions));
    }
    if (command == "make") {
        if (files.size() != 3)
            return usage("make needs the unmodded file, the modded file and the patch to write");
        makeOptions.progress = makeProgress(progress);
        return report(brindle::ppf::make(files[0], files[1], files[2], makeOptions));
    }
    if (command == "info") {
        if (files.size() != 1)
            return usage("info needs one patch");
        return showInfo(files[0]);
    }
    return usage("unknown command " + command);
}
