#include "ui/setup/NewznabSetupPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexlo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

NewznabSetupPage::NewznabSetupPage(std::vector<NewznabIndexer> indexers, QWidget* parent)
    : QWidget(parent), list_(std::move(indexers)) {
    setObjectName(QStringLiteral("NZNAB_setuppage"));
    names_ = named(new QListWidget(this), "NZNAB_setup_list");
    auto* add = named(new QPushButton(QStringLiteral("Add"), this), "NZNAB_setup_add");
    remove_ = named(new QPushButton(QStringLiteral("Remove"), this), "NZNAB_setup_remove");
    name_ = named(new QLineEdit(this), "NZNAB_setup_name");
    url_ = named(new QLineEdit(this), "NZNAB_setup_url");
    url_->setPlaceholderText(QStringLiteral("https://indexer.example/api"));
    key_ = named(new QLineEdit(this), "NZNAB_setup_key");
    key_->setEchoMode(QLineEdit::Password);
    key_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    enabled_ = named(new QCheckBox(QStringLiteral("Enabled"), this), "NZNAB_setup_enabled");
    categories_ = named(new QLineEdit(this), "NZNAB_setup_categories");
    categories_->setPlaceholderText(QStringLiteral("e.g. 5000,2000 (empty: all)"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("API address"), url_);
    form->addRow(QStringLiteral("API key"), key_);
    form->addRow(QStringLiteral("Categories"), categories_);
    form->addRow(QString(), enabled_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Newznab indexers, searched together in the Newznab tab:"), this));
    lay->addWidget(names_, 1);
    lay->addLayout(buttons);
    lay->addLayout(form);

    for (const auto& x : list_) names_->addItem(qs(x.Name));
    connect(names_, &QListWidget::currentRowChanged, this, &NewznabSetupPage::show);
    connect(add, &QPushButton::clicked, this, &NewznabSetupPage::addIndexer);
    connect(remove_, &QPushButton::clicked, this, &NewznabSetupPage::removeIndexer);
    for (QLineEdit* e : {name_, url_, key_, categories_}) connect(e, &QLineEdit::textEdited, this, &NewznabSetupPage::edited);
    connect(enabled_, &QCheckBox::toggled, this, &NewznabSetupPage::edited);
    if (!list_.empty()) names_->setCurrentRow(0);
    else show(-1);
}

std::vector<NewznabIndexer> NewznabSetupPage::indexers() const {
    std::vector<NewznabIndexer> out;
    for (const auto& x : list_)
        if (!x.Name.empty()) out.push_back(x);
    return out;
}

void NewznabSetupPage::addIndexer() {
    NewznabIndexer x;
    x.Name = "Indexer " + std::to_string(list_.size() + 1);
    list_.push_back(x);
    names_->addItem(qs(x.Name));
    names_->setCurrentRow(static_cast<int>(list_.size()) - 1);
    name_->setFocus();
    name_->selectAll();
}

void NewznabSetupPage::removeIndexer() {
    const int row = names_->currentRow();
    if (row < 0 || row >= static_cast<int>(list_.size())) return;
    list_.erase(list_.begin() + row);
    delete names_->takeItem(row);
    show(names_->currentRow());
}

void NewznabSetupPage::show(int row) {
    const bool valid = row >= 0 && row < static_cast<int>(list_.size());
    loading_ = true;
    const NewznabIndexer none;
    const NewznabIndexer& x = valid ? list_[static_cast<std::size_t>(row)] : none;
    name_->setText(qs(x.Name));
    url_->setText(qs(x.Url));
    key_->setText(qs(x.ApiKey));
    enabled_->setChecked(x.Enabled);
    categories_->setText(qs(x.Categories));
    for (QWidget* w : std::initializer_list<QWidget*>{name_, url_, key_, enabled_, categories_, remove_}) w->setEnabled(valid);
    loading_ = false;
}

void NewznabSetupPage::edited() {
    const int row = names_->currentRow();
    if (loading_ || row < 0 || row >= static_cast<int>(list_.size())) return;
    NewznabIndexer& x = list_[static_cast<std::size_t>(row)];
    x.Name = name_->text().trimmed().toStdString();
    x.Url = url_->text().trimmed().toStdString();
    x.ApiKey = key_->text().trimmed().toStdString();
    x.Enabled = enabled_->isChecked();
    x.Categories = categories_->text().remove(' ').toStdString();
    names_->item(row)->setText(qs(x.Name));
}

}  // namespace vexlo
