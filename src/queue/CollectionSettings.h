#pragma once
// Commands that change one collection's own settings: the name (with the
// folder rule), download and unrar folders, Unrar, password and the
// "delete archives after unraring" choice.
#include <string>
#include <string_view>

namespace vexlo {

class Queue;
struct QueueEntry;

// Renames to CleanFileName(text); a folder whose last component was the old
// name (without regard to case) follows the new name. False when nothing
// changed (same text, or nothing left after cleaning).
bool renameCollection(Queue& queue, QueueEntry* c, std::string_view text);
// The folder chooser's choice: chosen + "/" (+ the cleaned name + "/" when
// basedOnNzbName) normalised; the unrar folder follows when it was equal.
void changeDownloadFolder(Queue& queue, QueueEntry* c, std::string_view chosen, bool basedOnNzbName);
void changeUnrarFolder(Queue& queue, QueueEntry* c, std::string_view chosen, bool createDirNzbName);
void setUnrar(Queue& queue, QueueEntry* c, bool on);
// An empty text clears the password.
void setUnrarPassword(Queue& queue, QueueEntry* c, std::string password);
// The menu's check mark: DeleteArchives 1, or 0 while the option is on.
bool deleteArchivesChecked(const QueueEntry& c, bool deleteUnraredFiles);
// Flips the check: DeleteArchives 1 when now checked, else 2.
void toggleDeleteArchives(Queue& queue, QueueEntry* c, bool deleteUnraredFiles);

}  // namespace vexlo
