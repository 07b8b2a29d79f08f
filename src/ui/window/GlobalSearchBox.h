#pragma once
// The global search box: one search text for several search sites. "Search"
// records the text, copies it into the ticked sites' search boxes and presses
// their Search buttons; "Fill" does the same without pressing; the history
// and the ticks go back into the GlobalSearch settings on closing. Modal.
#include <QDialog>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;

namespace vexlo {

struct TOptions;

class GlobalSearchBox : public QDialog {
    Q_OBJECT
public:
    // The six sites in search order: Newzleech, Binsearch, Yabse, NZBIndex, aEton, BNL beta site.
    static constexpr int kSites = 6;

    // root: the window holding the search tabs, found by their control names.
    GlobalSearchBox(TOptions& options, QWidget* root, QWidget* parent = nullptr);

    QComboBox* searchBox() const { return box_; }
    QCheckBox* site(int i) const { return checks_[static_cast<std::size_t>(i)]; }
    // The Newznab tab's tick: on when an indexer is enabled; not kept in the settings.
    QCheckBox* newznab() const { return newznab_; }
    // Records and copies the text; presses the Search buttons when `press`; closes.
    void run(bool press);

protected:
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TOptions& o_;
    QWidget* root_;
    QComboBox* box_ = nullptr;
    std::array<QCheckBox*, kSites> checks_{};
    QCheckBox* newznab_ = nullptr;
    std::vector<std::string> history_;
};

}  // namespace vexlo
