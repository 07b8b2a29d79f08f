/*
 * Applies edits to one queue collection (name, download and unrar folders, unrar switch, password,
 * delete-archives choice), each followed by queue.changed so the queue learns of it.
 */
#include "queue/CollectionSettings.h"

#include "base/NormalizePath.h"
#include "base/Strings.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"

namespace vexlo {

namespace {

struct FolderParts {
    std::string parent, last;
};

// Trailing separators are ignored; a folder without a separator has no parent.
FolderParts splitFolder(std::string_view folder) {
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.remove_suffix(1);
    // "C:\dl\Show\" gives parent "C:\dl" and last "Show".
    const std::size_t cut = folder.find_last_of("/\\");
    if (cut == std::string_view::npos) return {std::string(), std::string(folder)};
    return {std::string(folder.substr(0, cut)), std::string(folder.substr(cut + 1))};
}

void followName(std::string& folder, const std::string& oldName, const std::string& newName) {
    const FolderParts parts = splitFolder(folder);
    // A folder follows the rename only when its last part equals the old name ignoring case, and
    // is then rebuilt with "/" separators and a trailing "/".
    if (!parts.last.empty() && compareNoCase(parts.last, oldName) == 0) folder = parts.parent + "/" + newName + "/";
}

}  // namespace

bool renameCollection(Queue& queue, QueueEntry* c, std::string_view text) {
    if (text == c->Name) return false;
    // Returns false without touching anything when the text, raw or cleaned, matches the current
    // name or cleans to nothing.
    std::string name = CleanFileName(text);
    if (name.empty() || name == c->Name) return false;
    const std::string oldName = c->Name;
    c->Name = std::move(name);
    followName(c->DownloadFolder, oldName, c->Name);
    followName(c->UnrarFolder, oldName, c->Name);
    queue.changed(c);
    return true;
}

void changeDownloadFolder(Queue& queue, QueueEntry* c, std::string_view chosen, bool basedOnNzbName) {
    // Taken before the change, so an unrar folder that matched the old download folder moves with
    // it.
    const bool same = c->DownloadFolder == c->UnrarFolder;
    std::string folder = std::string(chosen) + "/";
    if (basedOnNzbName) folder += CleanFileName(c->Name) + "/";
    c->DownloadFolder = NormalizePath(folder);
    if (same) c->UnrarFolder = c->DownloadFolder;
    queue.changed(c);
}

void changeUnrarFolder(Queue& queue, QueueEntry* c, std::string_view chosen, bool createDirNzbName) {
    std::string folder = std::string(chosen) + "/";
    if (createDirNzbName) folder += CleanFileName(c->Name) + "/";
    c->UnrarFolder = NormalizePath(folder);
    queue.changed(c);
}

void setUnrar(Queue& queue, QueueEntry* c, bool on) {
    c->Unrar = on;
    queue.changed(c);
}

void setUnrarPassword(Queue& queue, QueueEntry* c, std::string password) {
    c->UnrarPassword = std::move(password);
    queue.changed(c);
}

bool deleteArchivesChecked(const QueueEntry& c, bool deleteUnraredFiles) {
    // DeleteArchives 1 means on, 0 follows deleteUnraredFiles, and any other value means off.
    return c.DeleteArchives == 1 || (c.DeleteArchives == 0 && deleteUnraredFiles);
}

void toggleDeleteArchives(Queue& queue, QueueEntry* c, bool deleteUnraredFiles) {
    // Stores the opposite of the shown state as an explicit choice: 0 with deleteUnraredFiles true
    // becomes 2.
    c->DeleteArchives = deleteArchivesChecked(*c, deleteUnraredFiles) ? 2 : 1;
    queue.changed(c);
}

}  // namespace vexlo
