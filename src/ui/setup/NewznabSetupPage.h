#pragma once
// The setup page of the Newznab indexers: the list, and name, API address,
// API key (shown as dots), enabled and default categories of the one chosen;
// Add and Remove. It edits a copy that the dialog's OK takes over.
#include <QWidget>
#include <vector>

#include "config/NewznabSettings.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vexlo {

class NewznabSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit NewznabSetupPage(std::vector<NewznabIndexer> indexers, QWidget* parent = nullptr);

    // The list as edited; indexers without a name are dropped.
    std::vector<NewznabIndexer> indexers() const;
    void addIndexer();
    void removeIndexer();

private:
    void show(int row);
    void edited();

    std::vector<NewznabIndexer> list_;
    QListWidget* names_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* key_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* categories_ = nullptr;
    QPushButton* remove_ = nullptr;
    bool loading_ = false;
};

}  // namespace vexlo
