/*
 * Derives a new collection's name and folders from an NZB file path and the options.
 * collectionNameFromFile strips the folder and the extension and applies Newzbinunderscore.
 * requestTextsForFile then cleans that name for the request and builds the download and unrar
 * folders from it.
 */
#include "queue/NzbNaming.h"

#include "base/Strings.h"
#include "queue/QueueText.h"

namespace vexlo {

namespace {

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// An empty dir yields just the cleaned name; a missing trailing "/" is added.
std::string withSub(const std::string& dir, std::string_view name) {
    std::string r = dir;
    if (!r.empty() && r.back() != '/') r += '/';
    return r + CleanFileName(name);
}

}  // namespace

std::string Newzbinunderscore(std::string_view name, const TOptions& options) {
    std::string r(name);
    if (options.NewzbinMsgIdDelete) {
        const std::string l = toLower(r);
        bool cut = false;
        // Example with both options set: "msgid_123_Foo_Bar" has id "123", so 6+3+1 = 10
        // characters go, leaving "Foo_Bar" and then "Foo Bar"; "msgid_123" with no second "_" is
        // cut to "".
        if (startsWith(l, "msgid_")) {
            const std::size_t end = l.find('_', 6);
            const std::string_view id = std::string_view(l).substr(6, end == std::string::npos ? std::string::npos : end - 6);
            if (allDigits(id)) {
                r.erase(0, std::min(r.size(), 6 + id.size() + 1));
                cut = true;
            }
        }
        if (!cut) {
            const std::size_t u = l.find('_');
            // Otherwise the digits up to the first "_" are cut: "123_Foo" becomes "Foo", while
            // "msgid_abc_x" is kept whole.
            if (u != std::string::npos && allDigits(std::string_view(l).substr(0, u))) r.erase(0, u + 1);
        }
    }
    if (options.UnderscoreReplace)
        for (char& c : r)
            if (c == '_') c = ' ';
    return r;
}

CollectionFolders collectionFolders(std::string_view name, const TOptions& o) {
    CollectionFolders f;
    f.download = o.BasedOnNZBName ? withSub(o.DownloadDir, name) : o.DownloadDir;
    if (o.UnrarToDifferentDir)
        f.unrar = o.CreateDirNZBName ? withSub(o.UnrarDifferentDir, name) : o.UnrarDifferentDir;
    else
        f.unrar = o.BasedOnNZBName ? withSub(o.DownloadDir, name) : o.DownloadDir;
    return f;
}

std::string collectionNameFromFile(std::string_view path, bool dropAnyExtension, const TOptions& options, bool fromGzip) {
    const std::size_t slash = path.find_last_of('/');
    std::string_view n = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (dropAnyExtension) {
        const std::size_t cut = fromGzip ? 3 : 4;
        // A name no longer than the cut becomes empty; "show.nzb" gives "show".
        n = n.size() > cut ? n.substr(0, n.size() - cut) : std::string_view();
    } else if (endsWithNoCase(n, ".nzb")) {
        n.remove_suffix(4);
    }
    return Newzbinunderscore(n, options);
}

NzbRequestTexts requestTextsForFile(std::string_view path, bool dropAnyExtension, const TOptions& options, bool fromGzip) {
    const std::string name = collectionNameFromFile(path, dropAnyExtension, options, fromGzip);
    const CollectionFolders f = collectionFolders(name, options);
    return NzbRequestTexts{CleanFileName(name), f.download, f.unrar};
}

}  // namespace vexlo
