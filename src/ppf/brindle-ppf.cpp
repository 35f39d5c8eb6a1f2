// SPDX-License-Identifier: GPL-3.0-or-later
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

// The process exit statuses listed in kHelp; exitFor() maps the library's Status onto them, and
// usage() returns kUsage.
enum Exit
{
    kDone = 0,
    kRefused = 1,
    kUsage = 2,
    kNothingToDo = 3,
    kFailed = 4,
    kCancelled = 5
};

// Printed as it stands for -h or --help, then the program ends with kDone.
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

// Written only by onSignal() and read by the progress callbacks; a volatile sig_atomic_t is the
// type a signal handler may portably write.
volatile std::sig_atomic_t interrupted = 0;

// Only raises the flag: the running operation sees it at its next progress call, whose false
// return makes the library cancel.
extern "C" void onSignal(int)
{
    interrupted = 1;
}

// Prints the problem and a pointer to --help on standard error and returns kUsage (2), so each
// caller can simply `return usage(...)`.
int usage(const std::string& problem)
{
    std::cerr << "brindle-ppf: " << problem << "\nTry 'brindle-ppf --help'.\n";
    return kUsage;
}

// Status::Failed, and any value the switch does not name, end in kFailed (4).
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

// One callback serves apply, undo and make. It is called even without --progress, because its
// return value carries Ctrl+C to the library: it answers false once `interrupted` is set. With
// `show`, the percentage is written only when it changes, after '\r' so it overwrites itself: done
// 512 of total 1024 prints " 50%" once however often it is called, and reaching 100 ends the line.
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

// Upper-case hexadecimal with a prefix: 255 gives "0xFF", 37664 gives "0x9320".
std::string hex(std::uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << v;
    return s.str();
}

// The Version's numeric value is its major number: 3 gives "PPF 3.0".
std::string versionText(brindle::ppf::Version v)
{
    return "PPF " + std::to_string(static_cast<int>(v)) + ".0";
}

// Singular only for exactly one: 1 gives "1 record", 0 gives "0 records".
std::string recordsText(std::uint64_t n)
{
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

// What is wrong with a damaged patch.
std::string damage(const brindle::ppf::Report& r)
{
    using brindle::ppf::Code;
    // Shared pieces of the messages below, e.g. "record 4 (at byte 1234)" for r.record 4 and r.at
    // 1234.
    const std::string version = versionText(r.patch.version);
    const std::string record =
        "record " + std::to_string(r.record) + " (at byte " + std::to_string(r.at) + ")";
    const std::string ambiguous = "; where its records end is ambiguous, so it is not used";
    switch (r.code) {
    case Code::NotAPatch:
        return "it is not a PPF patch: it does not begin with PPF10, PPF20 or PPF30";
    case Code::HeaderCutShort:
    case Code::BlockCutShort:
        return std::string("it ends inside its ") +
               (r.code == Code::HeaderCutShort ? "header" : "validation block") + " (" +
               std::to_string(r.found) + " of " + std::to_string(r.expected) + " bytes)";
    case Code::EncodingMismatch:
        // Each version's encoding byte is one less than its number, so for a PPF 3.0 header the
        // message names 2.
        return "its header is inconsistent: it begins as " + version + " but its encoding byte is " +
               std::to_string(r.found) + " (" + version + " has " +
               std::to_string(static_cast<int>(r.patch.version) - 1) + ")";
    case Code::FlagsDamaged:
        return "its header is damaged: the validation and undo flags must be 0 or 1, they are " +
               std::to_string(r.found) + " and " + std::to_string(r.found2);
    case Code::UnknownImageType:
        return "its validation block is for an unknown image type (" + std::to_string(r.found) +
               "), so it cannot be checked";
    case Code::DizLengthWidth:
        return "its FILE_ID.DIZ area ends in a length field of " + std::to_string(r.found) +
               " bytes, where " + version + " has " + std::to_string(r.expected) + ambiguous;
    case Code::DizLengthMismatch:
        return "its FILE_ID.DIZ area gives a text length of " + std::to_string(r.found) +
               " bytes that does not lead to the area's beginning" + ambiguous;
    case Code::DizUnclosed:
        return record + " is the start of a FILE_ID.DIZ area whose end is missing or damaged";
    case Code::RecordCutShort:
        // An r.expected of 0 means the needed length is not known, and that clause is left out of
        // the message.
        return record + " is cut short: " +
               (r.expected ? "it needs " + std::to_string(r.expected) + " bytes, " : std::string()) +
               "the records end " + std::to_string(r.found) + " bytes after its start";
    default:
        return brindle::ppf::codeName(r.code);
    }
}

// The report in words, for `command`.
std::string describe(const brindle::ppf::Report& r, const std::string& command)
{
    using brindle::ppf::Code;
    // Applied and Undone share one sentence; the command, not the code, chooses "Patched"/"applied
    // to" or "Undone"/"undone on".
    const bool undoing = command == "undo";
    const std::string& file = r.file;
    switch (r.code) {
    case Code::Applied:
    case Code::Undone:
        return std::string(undoing ? "Undone" : "Patched") + ": " + recordsText(r.records) + " of the " +
               versionText(r.patch.version) + " patch" +
               (r.patch.description.empty() ? std::string() : " \"" + r.patch.description + "\"") + " " +
               (undoing ? "undone on " : "applied to ") + file + ".";
    case Code::Made:
        // r.found is the number of bytes the patch adds at the end of the file; at 0 the clause is
        // left out.
        return "Made " + file + ": " + recordsText(r.records) +
               (r.found > 0 ? ", " + std::to_string(r.found) + " bytes added at the end" : std::string()) +
               ".";
    case Code::Described:
        return versionText(r.patch.version) + " patch: " + recordsText(r.records) + ".";
    case Code::NoChanges:
        return "The patch holds no changes: the map was not touched.";
    case Code::AlreadyApplied:
        return "The map is already patched: it holds every byte of this patch.";
    case Code::AlreadyUndone:
        return "The map already holds the bytes from before the patch: nothing to undo.";
    case Code::SameFiles:
        return "The two files are the same: no patch was written.";
    case Code::Cancelled:
        return command == "make" ? "Cancelled: no patch was written." : "Cancelled: the map was not changed.";
    case Code::NotAPatch:
    case Code::HeaderCutShort:
    case Code::BlockCutShort:
    case Code::EncodingMismatch:
    case Code::FlagsDamaged:
    case Code::UnknownImageType:
    case Code::DizLengthWidth:
    case Code::DizLengthMismatch:
    case Code::DizUnclosed:
    case Code::RecordCutShort:
        // All damage codes share one frame around damage(); info says the patch "cannot be used",
        // apply and undo that it "was not used".
        return "The patch " + file + (command == "info" ? " cannot be used: " : " was not used: ") +
               damage(r) + ".";
    case Code::NoUndoData:
        // Only a PPF 3.0 patch can lack undo data by choice, so only its version gets the "made
        // without undo" note.
        return "The patch " + file + " holds no undo data (" + versionText(r.patch.version) +
               (r.patch.version == brindle::ppf::Version::Ppf3 ? " made without undo" : "") +
               "), so it cannot be undone.";
    case Code::MapNotChangeable:
        return "The map " + file + " cannot be changed: " + r.reason + ".";
    case Code::SizeMismatch:
        return "The patch does not fit this map: it was made for a file of " + std::to_string(r.expected) +
               " bytes, " + file + " has " + std::to_string(r.found) + ".";
    case Code::SafetyCopyIsMap:
        return "The safety copy cannot be the map itself (" + file + ").";
    case Code::RecordPastEnd:
        return "The patch does not fit this map: record " + std::to_string(r.record) + " writes at byte " +
               std::to_string(r.at) + " (" + hex(r.at) + "), past the end of the map (" +
               std::to_string(r.found) + " bytes).";
    case Code::ValidationFailed:
        return "The patch does not fit this map: the 1024 bytes at " + hex(r.at) +
               (undoing ? " would not be" : " are not") +
               " those of the file the patch was made from (validation failed).";
    case Code::DescriptionTooLong:
    case Code::FileIdDizTooLong:
        return std::string(r.code == Code::DescriptionTooLong ? "The description" : "The FILE_ID.DIZ text") +
               " is " + std::to_string(r.found) + " bytes long; a patch holds at most " +
               std::to_string(r.expected) + ".";
    case Code::BadImageType:
        return "The image type must be 0 (BIN) or 1 (GI).";
    case Code::ModdedShorter:
        return "The modded file (" + std::to_string(r.found) + " bytes) is shorter than the unmodded one (" +
               std::to_string(r.expected) + " bytes): a PPF 3.0 patch cannot make a file shorter.";
    case Code::PatchOverInput:
        return "The patch cannot be written over " + file + ".";
    case Code::FileError:
        return r.reason;
    case Code::PatchEndedEarly:
        return "the patch " + file + " ended early while it was read";
    case Code::PatchChanged:
        return "The patch changed while it was applied.";
    case Code::MapChangedSize:
        return file + " changed its size while it was copied.";
    case Code::FilesChangedSize:
        return "The files changed their size while they were read.";
    // The needed size is rounded up to whole MB and the free size down: expected 1,048,577 bytes
    // gives "2 MB needed", found 3,000,000 gives "2 MB free".
    case Code::NoSpace:
        return "Not enough free space beside " + file +
               " for the patched copy: " + std::to_string(r.expected / (1024 * 1024) + 1) + " MB needed, " +
               std::to_string(r.found / (1024 * 1024)) + " MB free.";
    case Code::SafetyCopyFailed:
        return "Cannot make the safety copy: " + r.reason;
    }
    // A code that no case above names falls back to the library's own name for it.
    return brindle::ppf::codeName(r.code);
}

// Successes and NothingToDo go to standard output, everything else to standard error; the exit
// status comes from the Status, not the Code.
int report(const brindle::ppf::Report& r, const std::string& command)
{
    (r.ok() || r.status == brindle::ppf::Status::NothingToDo ? std::cout : std::cerr)
        << describe(r, command) << "\n";
    return exitFor(r.status);
}

// A patch that cannot be read goes through report(), so it gets the same message and exit status
// as with apply.
int showInfo(const std::string& patch)
{
    auto r = brindle::ppf::info(patch);
    if (!r.ok())
        return report(r, "info");
    const auto& p = r.patch;
    std::cout << "Version:      PPF " << static_cast<int>(p.version) << ".0\n"
              << "Description:  " << p.description << "\n";
    // inputSize is optional and its line is left out when the patch does not give one.
    if (p.inputSize)
        std::cout << "For size:     " << *p.inputSize << " bytes\n";
    std::cout << "Validation:   ";
    // The validation block's offset follows the image type: 1 (GI) gives 0x80A0, any other value
    // 0x9320 (BIN).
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
    std::vector<std::string> utf8 = brindle::fileio::utf8Arguments(argc, argv);
    if (utf8.empty())
        return usage("no command given");
    // The command comes first; options and files follow in any order, as getopt_long sorts them.
    std::string command;
    std::vector<char*> args{argv[0]};
    std::size_t first = 0;
    // A first argument that starts with '-' is an option such as --help, so no command is taken
    // and command stays empty; the check for a missing command waits until after the options, so
    // that --help and --version work alone.
    if (utf8[0].empty() || utf8[0][0] != '-') {
        command = utf8[0];
        first = 1;
    }
    // The pointers lead into `utf8`'s strings, which live until main returns; the closing nullptr
    // is the argv convention getopt expects.
    for (std::size_t i = first; i < utf8.size(); ++i)
        args.push_back(utf8[i].data());
    args.push_back(nullptr);
    enum LongOnly
    {
        // Long-only option values start at 256 so they never equal a one-character option's char;
        // the default case below relies on that with its `optopt < 256` test.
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
    // The leading ':' in the option string makes a missing value come back as ':' rather than '?',
    // so the two get different messages.
    opterr = 0; // the messages below say it our way
    // The count leaves out the closing nullptr.
    const int count = static_cast<int>(args.size()) - 1;
    for (int c; (c = getopt_long(count, args.data(), ":s:d:f:ph", kOptions, nullptr)) != -1;) {
        // The option as typed, for the messages.
        const std::string typed = args[static_cast<std::size_t>(optind) - 1];
        // The name is the typed text up to any '=', e.g. "--foo=1" gives "--foo".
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
            // Every option is checked against the command: one meant for another command, such as
            // "apply -d TEXT", is reported as unknown for this one.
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
            // The file is read at once while parsing; a read failure ends the program with kFailed
            // (4), not with the usage status.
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
            // Only "0" and "1" get this far: 1 is GI, 0 is BIN.
            makeOptions.imageType = type == "1" ? 1 : 0;
            break;
        }
        // Accepted with every command; info never uses it.
        case 'p':
            progress = true;
            break;
        // A missing value: optopt tells which option, with --image and -d having their own wording
        // and -s and -f needing file names.
        case ':':
            if (optopt == kImage)
                return usage("--image needs 0 or 1");
            return usage(name + (optopt == 'd' ? " needs a text" : " needs a file name"));
        default:
            // A short option letter shows as "-x"; otherwise, a value of 0 or a long-only one, the
            // typed name is used.
            return usage("unknown option " +
                         (optopt && optopt < 256 ? std::string("-") + char(optopt) : name) +
                         (command.empty() ? "" : " for " + command));
        }
    }
    if (command.empty())
        return usage("no command given");
    // getopt_long moves the operands behind the options, so args from optind up to the closing
    // nullptr are the file names, in the order typed.
    const std::vector<std::string> files(args.begin() + optind, args.end() - 1);

    // The handlers are set only now, after parsing, so Ctrl+C during parsing still ends the
    // program at once; from here on it makes the next progress callback return false.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // apply and undo share their options and their operands: the map first, then the patch.
    if (command == "apply" || command == "undo") {
        if (files.size() != 2)
            return usage(command + " needs a map and a patch");
        applyOptions.progress = makeProgress(progress);
        return report(command == "apply" ? brindle::ppf::apply(files[0], files[1], applyOptions)
                                         : brindle::ppf::undo(files[0], files[1], applyOptions),
                      command);
    }
    if (command == "make") {
        if (files.size() != 3)
            return usage("make needs the unmodded file, the modded file and the patch to write");
        // The same progress callback as for apply, so Ctrl+C also cancels make, leaving no patch
        // written.
        makeOptions.progress = makeProgress(progress);
        return report(brindle::ppf::make(files[0], files[1], files[2], makeOptions), command);
    }
    if (command == "info") {
        // info takes no progress callback; showInfo() prints its own lines.
        if (files.size() != 1)
            return usage("info needs one patch");
        return showInfo(files[0]);
    }
    // Reached for any command word that is none of the four.
    return usage("unknown command " + command);
}
