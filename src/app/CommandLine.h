#pragma once
// The program's command line: NZB import arguments ("/p:", "/f:", "/fp:", "/pf:", plain paths),
// window switches, and the options of the Linux front-ends.
#include <string>
#include <vector>

namespace vexlo {

struct CommandLineAction {
    enum Kind { Import, Minimize, Tray } kind = Import;
    std::string path;  // Import only
    std::string mode;  // "", "p", "f" or "fp"
    std::string password;  // Import only: the archive password given for it (empty: none)
};

// Interprets the arguments after the program path, in order. A "--password=TEXT"
// argument (TEXT as passwordArgument writes it) gives the NZB files after it their
// archive password; the first one also those before it.
std::vector<CommandLineAction> parseImportArguments(const std::vector<std::string>& args);

// The arguments with every NZB path made absolute against `folder` (prefixes and
// switches kept), so another process can act on them wherever it runs.
std::vector<std::string> absoluteImportArguments(const std::vector<std::string>& args, const std::string& folder);

// "--password=" + the text with "%" and "|" written as "%25" and "%7C", so it passes the
// "|"-joined hand-over to a running instance unchanged.
std::string passwordArgument(const std::string& password);

// The collection name for an imported path: the file name without ".nzb" (any case).
std::string collectionNameForPath(const std::string& path);

struct ProgramOptions {
    bool headless = false;
    bool exitWhenDone = false;
    bool dumpQueue = false;
    bool printApiKey = false;  // --api-key
    bool ownInstance = false;      // the "mi" switch
    bool showHelp = false;
    bool showVersion = false;
    std::string dataDir;
    std::string controlCommand;    // --control CMD
    std::string searchKind;        // --search KIND: every later argument is the search's
    std::vector<std::string> searchArgs;
    std::vector<std::string> rest; // arguments handed to the import rules (--password as passwordArgument)
    std::string error;             // a malformed option
};

ProgramOptions parseProgramOptions(const std::vector<std::string>& args);
std::string programUsage();

// True for "mi" written with a leading slash or hyphen, any case.
bool isOwnInstanceSwitch(const std::string& arg);

}  // namespace vexlo
