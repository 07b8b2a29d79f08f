#pragma once
// The newsgroup list: rows from the server's LIST reply or the group list file
// "allgroups.vex", the checked rows as favourites (the groups XPAT searches),
// the All/Fav modes, the name filter and sorting. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vexlo {

struct TOptions;

struct GroupRow {
    bool Favourite = false;
    std::string NewsgroupName;
    std::string MessageCount;  // decimal text
    bool PostingAllowed = false;
    bool hidden = false;
};

struct FavouriteGroup {
    std::string name;
    bool checked = false;
};

// One LIST line ("name high low flag") as a row; a line that ends early gives the
// fields read so far.
GroupRow groupRowFromListLine(std::string_view line);

class GroupList {
public:
    enum Column { NameColumn, CountColumn, PostingColumn };

    explicit GroupList(bool caseInsensitive = true) : caseInsensitive_([caseInsensitive] { return caseInsensitive; }) {}
    // Follows the options' CaseInsensitiveSubjectfilters as it changes (the options outlive the list).
    explicit GroupList(const TOptions& options);

    const std::vector<GroupRow>& rows() const { return rows_; }
    const std::vector<FavouriteGroup>& favourites() const { return favourites_; }
    bool changed() const { return changed_; }

    // The rows of a fetched list (the caller holds the group-list lock); the lines are emptied.
    void fill(std::vector<std::string>& lines);
    // groupstreeLoadfromFile: false when the file cannot be opened. A file that ends
    // inside a row keeps the rows before it.
    bool load(const std::filesystem::path& path);
    // groupstreeSaveToFile, written to a temporary file and renamed.
    bool save(const std::filesystem::path& path);

    // groupstreeChecked: checks or unchecks row i, adding or removing its favourite.
    void setChecked(std::size_t i, bool checked);
    // The favourites list's own check boxes.
    void setFavouriteChecked(std::size_t i, bool checked);
    // The first checked favourite ("" when none): the group an XPAT search uses.
    std::string searchGroup() const;

    // All or Fav mode (empties the filter), and the filter words.
    void showFavouritesOnly(bool fav);
    bool favouritesOnly() const { return favOnly_; }
    void setFilter(const std::string& text);
    const std::string& filter() const { return filter_; }
    // visible "/" total.
    std::string statusText() const;
    std::size_t visibleCount() const;

    void sortBy(Column column);
    Column sortColumn() const { return sortColumn_; }
    bool ascending() const { return ascending_; }

private:
    void applyVisibility();
    void sortRows();
    void addFavourite(const std::string& name);

    std::function<bool()> caseInsensitive_;
    std::vector<GroupRow> rows_;
    std::vector<FavouriteGroup> favourites_;
    bool changed_ = false;
    bool favOnly_ = false;
    std::string filter_;
    Column sortColumn_ = NameColumn;
    bool ascending_ = true;
    bool sorted_ = false;
};

}  // namespace vexlo
