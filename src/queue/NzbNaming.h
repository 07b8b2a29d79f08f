#pragma once
// Names and folders of a new collection, shared by every NZB source.
#include <string>
#include <string_view>

#include "config/Options.h"

namespace vexlo {

// Cuts a leading newzbin message-id ("msgid_123_" or "123_") when
// NewzbinMsgIdDelete is set, then replaces "_" by blanks when UnderscoreReplace is set.
std::string Newzbinunderscore(std::string_view name, const TOptions& options);

struct CollectionFolders {
    std::string download;  // DownloadDir [+ "/" + CleanFileName(name)]
    std::string unrar;     // UnrarDifferentDir or DownloadDir [+ "/" + CleanFileName(name)]
};
// The folders of a new collection named name.
CollectionFolders collectionFolders(std::string_view name, const TOptions& options);

// The collection name of an NZB file: the file name without its folder and
// extension. dropAnyExtension: drop the last four characters (import button,
// drops; three for a ".gz" member's name when fromGzip); otherwise only a
// ".nzb" in any case (command line, monitored folder). Then Newzbinunderscore.
std::string collectionNameFromFile(std::string_view path, bool dropAnyExtension, const TOptions& options, bool fromGzip = false);

// The six request texts for an NZB file (name cleaned, folders from the uncleaned name).
struct NzbRequestTexts {
    std::string name, downloadFolder, unrarFolder;
};
NzbRequestTexts requestTextsForFile(std::string_view path, bool dropAnyExtension, const TOptions& options, bool fromGzip = false);

}  // namespace vexlo
