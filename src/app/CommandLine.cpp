/*
 * Turns the program's arguments into program options and NZB import actions. parseProgramOptions
 * takes out the recognised "--" options and keeps everything else in rest. It rewrites a
 * --password value with passwordArgument so the value survives the "|"-joined hand-over.
 * parseImportArguments reads those rest arguments in order, decoding passwords and attaching them
 * to the imports. absoluteImportArguments parses each argument alone, so only plain import paths
 * are rebased onto a folder. isOwnInstanceSwitch is shared by both parsers.
 */
#include "app/CommandLine.h"

#include <filesystem>

#include "app/commands/SearchCommand.h"
#include "base/Strings.h"

namespace vexlo {

namespace {

constexpr char kPasswordPrefix[] = "--password=";

std::string decodePassword(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the two escapes that passwordArgument writes are undone, and any other "%" stays
        // literal: "a%7Cb%41" decodes to "a|b%41". Near the end of the string, compare with a
        // count of 3 sees a shorter substring, so a trailing "%" or "%7" is kept as it is.
        if (text[i] == '%' && text.compare(i, 3, "%25") == 0) {
            out += '%';
            // Skips the escape's remaining two characters; the loop increment passes the third.
            i += 2;
        } else if (text[i] == '%' && (text.compare(i, 3, "%7C") == 0 || text.compare(i, 3, "%7c") == 0)) {
            out += '|';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string passwordArgument(const std::string& password) {
    std::string out = kPasswordPrefix;
    // "%" is escaped too, so a password that already holds "%7C" comes back unchanged: it is
    // written as "%257C" and decodes to "%7C".
    for (char c : password) {
        if (c == '%') out += "%25";
        else if (c == '|') out += "%7C";
        else out += c;
    }
    return out;
}

std::vector<CommandLineAction> parseImportArguments(const std::vector<std::string>& args) {
    std::vector<CommandLineAction> out;
    std::string password;
    bool passwordSeen = false;
    for (const auto& a : args) {
        if (a.empty()) continue;
        if (startsWith(a, kPasswordPrefix)) {
            // sizeof counts the terminating zero, so the subtraction gives the prefix length of 11
            // characters.
            password = decodePassword(a.substr(sizeof kPasswordPrefix - 1));
            // Only the first password reaches back to imports already collected; a later one
            // affects only the arguments after it. For "a.nzb --password=x b.nzb --password=y
            // c.nzb" the result is a:x, b:x, c:y. Minimize and Tray actions are never touched.
            if (!passwordSeen)
                for (auto& earlier : out)
                    if (earlier.kind == CommandLineAction::Import) earlier.password = password;
            passwordSeen = true;
            continue;
        }
        CommandLineAction act;
        act.password = password;
        // Matching is case-insensitive, both "fp" spellings give mode "fp", and the path is
        // whatever follows the colon.
        if (startsWithNoCase(a, "/fp:") || startsWithNoCase(a, "/pf:")) {
            act.mode = "fp";
            act.path = a.substr(4);
        } else if (startsWithNoCase(a, "/p:")) {
            act.mode = "p";
            act.path = a.substr(3);
        } else if (startsWithNoCase(a, "/f:")) {
            act.mode = "f";
            act.path = a.substr(3);
        } else if (equalsNoCase(a, "-minimize")) {
            act.kind = CommandLineAction::Minimize;
        } else if (equalsNoCase(a, "-tray")) {
            act.kind = CommandLineAction::Tray;
        } else if (isOwnInstanceSwitch(a)) {
            continue;
        } else {
            act.path = a;
        }
        // An import whose path is empty, such as a bare "/p:", is dropped. Minimize and Tray
        // actions have no path and are kept.
        if (act.kind == CommandLineAction::Import && act.path.empty()) continue;
        out.push_back(std::move(act));
    }
    return out;
}

std::vector<std::string> absoluteImportArguments(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const auto& a : args) {
        const auto acts = parseImportArguments({a});
        // Parsed alone, a password argument yields no action and a switch yields a non-Import one.
        // These, and paths already starting with '/', pass through unchanged. path[0] is safe
        // because empty import paths never survive parsing.
        if (acts.size() != 1 || acts[0].kind != CommandLineAction::Import || acts[0].path[0] == '/') {
            out.push_back(a);
            continue;
        }
        // The prefix is the text before the path, so "/p:x.nzb" with folder "/home/u" becomes
        // "/p:/home/u/x.nzb".
        const std::string prefix = a.substr(0, a.size() - acts[0].path.size());
        out.push_back(prefix + (std::filesystem::path(folder) / acts[0].path).lexically_normal().string());
    }
    return out;
}

std::string collectionNameForPath(const std::string& path) {
    std::string name = path;
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // Only '/' separates directories, and the suffix test ignores case: "/d/Show.NZB" gives
    // "Show", while "notes.txt" stays whole.
    if (endsWithNoCase(name, ".nzb")) name.resize(name.size() - 4);
    return name;
}

bool isOwnInstanceSwitch(const std::string& arg) {
    // Exactly three characters: "/mi" and "-MI" match, but "/mix" does not.
    return arg.size() == 3 && (arg[0] == '/' || arg[0] == '-') && equalsNoCase(arg.substr(1), "mi");
}

ProgramOptions parseProgramOptions(const std::vector<std::string>& args) {
    ProgramOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the text after the first '=' if there is one; otherwise it consumes the next
        // argument by advancing i, so that argument is not read as an option. At the end of the
        // list it records an error instead. "--data-dir=" yields an empty value with no error.
        auto value = [&](std::string& into) {
            const auto eq = a.find('=');
            if (eq != std::string::npos) {
                into = a.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                into = args[++i];
            } else {
                o.error = "option " + a + " needs a value";
            }
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--exit-when-done") o.exitWhenDone = true;
        else if (a == "--dump-queue") o.dumpQueue = true;
        else if (a == "--api-key") o.printApiKey = true;
        else if (a == "--help" || a == "-h") o.showHelp = true;
        else if (a == "--version") o.showVersion = true;
        else if (a == "--data-dir" || startsWith(a, "--data-dir=")) value(o.dataDir);
        else if (a == "--password" || startsWith(a, "--password=")) {
            std::string password;
            value(password);
            // The password goes into rest at its own position, so parseImportArguments applies it
            // to the right NZB arguments.
            if (o.error.empty()) o.rest.push_back(passwordArgument(password));
        }
        else if (a == "--control" || startsWith(a, "--control=")) {
            value(o.controlCommand);
            if (o.error.empty() && o.controlCommand.empty()) o.error = "option --control needs a command";
        }
        else if (a == "--search" || startsWith(a, "--search=")) {
            value(o.searchKind);
            // Every later argument belongs to the search, options included, so parsing stops here.
            // When the kind came from the next argument, i has already moved past it.
            o.searchArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        else if (a == "--rss") {
            // A feed is read as the search kind "rss"; its address and options follow.
            o.searchKind = "rss";
            o.searchArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        else if (startsWith(a, "--")) o.error = "unknown option " + a;
        else {
            // Other arguments, "/mi" among them, are kept for the import rules, which skip the
            // switch.
            if (isOwnInstanceSwitch(a)) o.ownInstance = true;
            o.rest.push_back(a);
        }
    }
    return o;
}

std::string programUsage() {
    return "Usage: vexlo [options] [/p:|/f:|/fp:|/pf:]FILE.nzb ...\n"
           "\n"
           "  --headless          run without a window (downloads, post-processing, logs on stderr)\n"
           "  --data-dir DIR      keep settings, queue, history and logs in DIR\n"
           "  --exit-when-done    with --headless: end once nothing is left to do\n"
           "  --password TEXT     archive password of the NZB files after it (a first one\n"
           "                      also of those before it); also handed to a running instance\n"
           "  --dump-queue        print the saved queue of the data folder as JSON and end\n"
           "  --api-key           print the download-client API key (made when there is none) and end\n"
           "  --control CMD       send MINF, DISC, CONN, PAUS, UNPA, SCHE, UNSC, SHUT or UNSH\n"
           "                      to the running instance; prints 1337 (done) or -1\n"
           "  /mi                 run an instance of its own beside a running one\n"
           + searchCommandUsage() +
           "  -minimize, -tray    start minimised (to the tray)\n"
           "  --version, --help\n"
           "\n"
           "NZB prefixes: /p: import paused, /f: first in queue, /fp: or /pf: both.\n";
}

}  // namespace vexlo
