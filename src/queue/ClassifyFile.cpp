/*
 * Applies the pause and move-ahead options to a subject by substring tests; any matching pause
 * rule sets status to 2, and status is otherwise left as it was.
 */
#include "queue/ClassifyFile.h"

namespace vexlo {

namespace {

bool has(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// ext followed by a blank or a double quote somewhere, or at the very end.
bool hasExtension(std::string_view s, std::string_view ext) {
    // Every occurrence is tried, so "a.nfo.txt x.nfo" matches through its second one while
    // "a.nfo.txt" alone does not.
    for (std::size_t p = s.find(ext); p != std::string_view::npos; p = s.find(ext, p + 1)) {
        const std::size_t after = p + ext.size();
        if (after == s.size() || s[after] == ' ' || s[after] == '"') return true;
    }
    return false;
}

}  // namespace

bool ClassifyFile(std::string_view s, std::uint8_t& status, const TOptions& o) {
    bool moveAhead = false;
    const bool par2 = has(s, ".par2");
    const bool vol = has(s, ".vol");
    const bool sample = has(s, "sample");
    const bool nfo = hasExtension(s, ".nfo");
    if (o.PausePar2RecoveryFiles && vol && par2) status = 2;
    if (o.PauseNFOFiles && nfo) status = 2;
    if (o.PauseNZBFiles && hasExtension(s, ".nzb")) status = 2;
    if (o.PauseSampleFiles && sample && (has(s, ".avi") || has(s, ".mkv") || has(s, ".vob"))) status = 2;
    if (o.PauseSamplePar2 && sample && par2) status = 2;
    // A .par2 name without ".vol" counts as the small par2 file these two options name.
    if (par2 && !vol) {
        if (o.PauseSmallPar2File) status = 2;
        moveAhead = o.MoveSmallPar2FileAhead;
    }
    if (nfo && o.MoveNFOFileAhead) moveAhead = true;
    if (hasExtension(s, ".sfv") && o.MoveSFVFileAhead) moveAhead = true;
    return moveAhead;
}

}  // namespace vexlo
