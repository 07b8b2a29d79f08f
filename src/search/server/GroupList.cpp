/*
 * Holds the newsgroup rows, the favourite groups and the view state: filter words, All/Fav mode
 * and sort order. Rows come either from LIST lines through fill or from the group file through
 * load. Checking a row adds its name to the favourites, whose own check boxes pick the group that
 * searchGroup returns. Visibility is stored in each row's hidden flag and is recomputed by
 * applyVisibility whenever the filter, the mode or, in Fav mode, a check changes. The changed flag
 * records edits since the last load or save.
 */
#include "search/server/GroupList.h"

#include <algorithm>
#include <limits>

#include "base/BinaryFile.h"
#include "base/Strings.h"
#include "config/Options.h"

namespace vexlo {

GroupList::GroupList(const TOptions& options)
    : caseInsensitive_([&options] { return options.CaseInsensitiveSubjectfilters; }) {}

GroupRow groupRowFromListLine(std::string_view line) {
    GroupRow row;
    std::size_t blank = line.find(' ');
    row.NewsgroupName = std::string(line.substr(0, blank));
    if (blank == std::string_view::npos) return row;
    std::string_view rest = line.substr(blank + 1);
    blank = rest.find(' ');
    std::int64_t high = 0, low = 0;
    if (blank == std::string_view::npos || !parseInt64(rest.substr(0, blank), high)) return row;
    rest = rest.substr(blank + 1);
    blank = rest.find(' ');
    if (!parseInt64(rest.substr(0, blank), low)) return row;
    // The count is high minus low, or 0 when high is below low. For example, "alt.test 120 100 y"
    // gives "20" and posting allowed.
    row.MessageCount = std::to_string(high < low ? 0 : high - low);
    if (blank == std::string_view::npos) return row;
    rest = rest.substr(blank + 1);
    row.PostingAllowed = !rest.empty() && (rest[0] == 'y' || rest[0] == 'Y');
    return row;
}

void GroupList::fill(std::vector<std::string>& lines) {
    rows_.clear();
    rows_.reserve(lines.size());
    // Every new row starts unchecked; the favourites list is not touched.
    for (const std::string& l : lines) rows_.push_back(groupRowFromListLine(l));
    lines.clear();
    filter_.clear();
    favOnly_ = false;
    // The previous sort column and direction are applied again to the new rows.
    sortRows();
    changed_ = true;
}

bool GroupList::load(const std::filesystem::path& path) {
    BinaryReader in;
    if (!in.open(path)) return false;
    rows_.clear();
    try {
        while (!in.atEnd()) {
            GroupRow row;
            const bool fav = in.u8() == 1;
            const std::int32_t len = in.i32();
            // A negative length or one longer than the bytes left ends reading quietly and keeps
            // the earlier rows.
            if (len < 0 || static_cast<std::uint64_t>(len) > in.remaining()) break;
            row.NewsgroupName.resize(static_cast<std::size_t>(len));
            in.read(row.NewsgroupName.data(), row.NewsgroupName.size());
            row.MessageCount = std::to_string(in.i32());
            row.PostingAllowed = in.u8() == 1;
            rows_.push_back(std::move(row));
            // This goes through setChecked so the favourites list also gets the name; duplicates
            // are skipped there.
            if (fav) setChecked(rows_.size() - 1, true);
        }
    } catch (const BinaryFormatError&) {
        // A file cut inside a row keeps the rows before it.
    }
    applyVisibility();
    // Cleared after the setChecked calls above, which set it.
    changed_ = false;
    return true;
}

bool GroupList::save(const std::filesystem::path& path) {
    AtomicFileWriter out;
    if (!out.open(path)) return false;
    for (const GroupRow& r : rows_) {
        out.u8(r.Favourite ? 1 : 0);
        out.i32(static_cast<std::int32_t>(r.NewsgroupName.size()));
        out.text(r.NewsgroupName);
        const std::int64_t count = toInt64Def(r.MessageCount, 0);
        // A count that is not a number is written as 0, and values are clamped to 0..INT32_MAX.
        out.i32(static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max())));
        out.u8(r.PostingAllowed ? 1 : 0);
    }
    if (!out.commit()) return false;
    changed_ = false;
    return true;
}

void GroupList::addFavourite(const std::string& name) {
    // Each name appears at most once in the favourites, so the erase in setChecked removes the
    // only copy.
    for (const auto& f : favourites_)
        if (f.name == name) return;
    favourites_.push_back({name, false});
}

void GroupList::setChecked(std::size_t i, bool checked) {
    if (i >= rows_.size()) return;
    changed_ = true;
    GroupRow& r = rows_[i];
    r.Favourite = checked;
    if (checked) {
        addFavourite(r.NewsgroupName);
    } else {
        const auto it = std::find_if(favourites_.begin(), favourites_.end(),
                                     [&](const FavouriteGroup& f) { return f.name == r.NewsgroupName; });
        if (it != favourites_.end()) favourites_.erase(it);
    }
    // In All mode a check does not change visibility, so the pass is skipped.
    if (favOnly_) applyVisibility();
}

void GroupList::setFavouriteChecked(std::size_t i, bool checked) {
    if (i < favourites_.size()) favourites_[i].checked = checked;
}

std::string GroupList::searchGroup() const {
    // Goes in favourites order, which is the order in which groups were checked.
    for (const auto& f : favourites_)
        if (f.checked) return f.name;
    return {};
}

void GroupList::showFavouritesOnly(bool fav) {
    favOnly_ = fav;
    // Switching modes empties the filter before the pass.
    filter_.clear();
    applyVisibility();
}

void GroupList::setFilter(const std::string& text) {
    filter_ = text;
    applyVisibility();
}

void GroupList::applyVisibility() {
    std::vector<std::string> words;
    for (const std::string& w : split(trim(filter_), ' '))
        if (!w.empty()) words.push_back(w);
    for (GroupRow& r : rows_) {
        bool match = true;
        // Every word must occur in the name. An empty or all-blank filter has no words, so every
        // row matches.
        for (const std::string& w : words) {
            const bool found = caseInsensitive_() ? findNoCase(r.NewsgroupName, w) != std::string::npos
                                                : r.NewsgroupName.find(w) != std::string::npos;
            if (!found) {
                match = false;
                break;
            }
        }
        // In Fav mode an unchecked row is hidden even when it matches.
        r.hidden = !match || (favOnly_ && !r.Favourite);
    }
}

std::size_t GroupList::visibleCount() const {
    return static_cast<std::size_t>(std::count_if(rows_.begin(), rows_.end(), [](const GroupRow& r) { return !r.hidden; }));
}

std::string GroupList::statusText() const {
    return std::to_string(visibleCount()) + "/" + std::to_string(rows_.size());
}

void GroupList::sortBy(Column column) {
    // Clicking the column already sorted flips the direction; a new column starts ascending.
    if (sorted_ && column == sortColumn_) {
        ascending_ = !ascending_;
    } else {
        sortColumn_ = column;
        ascending_ = true;
    }
    sorted_ = true;
    sortRows();
}

void GroupList::sortRows() {
    if (!sorted_) return;
    auto less = [this](const GroupRow& a, const GroupRow& b) {
        switch (sortColumn_) {
            case CountColumn: return toInt64Def(a.MessageCount, 0) < toInt64Def(b.MessageCount, 0);
            // Ascending puts rows without posting before rows with it.
            case PostingColumn: return !a.PostingAllowed && b.PostingAllowed;
            default: return compareNoCase(a.NewsgroupName, b.NewsgroupName) < 0;
        }
    };
    // A stable sort keeps equal rows in their previous order, and the descending sort swaps the
    // arguments so it stays stable.
    if (ascending_) std::stable_sort(rows_.begin(), rows_.end(), less);
    else std::stable_sort(rows_.begin(), rows_.end(), [&](const GroupRow& a, const GroupRow& b) { return less(b, a); });
}

}  // namespace vexlo
