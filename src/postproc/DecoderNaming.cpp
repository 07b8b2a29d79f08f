/*
 * Makes file names for the decoder's output: cleans a raw name and cuts it to length, finds a free
 * name in a folder by appending "x", and applies the two case options.
 */
#include "postproc/DecoderNaming.h"

#include "base/Strings.h"
#include "queue/QueueText.h"

namespace vexlo {

namespace {
constexpr std::size_t kMaxName = 240;  // leaves room for "x" suffixes within the 255-byte limit
}

std::string outputFileName(std::string_view raw) {
    std::string name = CleanFileName(raw);
    if (name.size() > kMaxName) {
        name.resize(kMaxName);
        // The cut at 240 bytes may leave a name that CleanFileName would change, so it is cleaned
        // a second time.
        name = CleanFileName(name);
    }
    if (name == "." || name == "..") name.clear();
    return name;
}

std::string unusedName(const std::filesystem::path& folder, std::string name, std::string_view suffix) {
    std::error_code ec;
    // The symlink test is needed too: exists follows links, so a dangling link would read as free
    // although its name is taken.
    while (std::filesystem::exists(folder / (name + std::string(suffix)), ec) ||
           std::filesystem::is_symlink(folder / (name + std::string(suffix)), ec))
        name += 'x';
    return name;
}

std::string applyCaseOptions(const std::string& name, bool broken, const DecoderOptions& options, bool& applied) {
    applied = false;
    // Only one option can apply to a given name: a broken file only ever gets upper case, a clean
    // one only ever gets lower case.
    if (options.Uppercasebrokenfile && broken) {
        applied = true;
        return toUpper(name);
    }
    if (options.LowercaseOKfile && !broken) {
        applied = true;
        return toLower(name);
    }
    return name;
}

}  // namespace vexlo
