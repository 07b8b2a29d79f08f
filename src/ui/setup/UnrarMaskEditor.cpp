/*
 * Edits the MoveFilesToUnrarDir option as a checkable list of file masks. setValue parses the
 * stored string into list items, and value() joins the items back, both through the UnrarMoveMasks
 * helpers. The list widget is the only state between those two calls. The constructor wires the
 * Add new and Delete buttons to addMask and deleteSelected.
 */
#include "ui/setup/UnrarMaskEditor.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "config/UnrarMoveMasks.h"

namespace vexlo {

namespace {

// The item is created without a list. The list it is added to becomes its owner. The checkable
// flag is added to the item's existing flags.
QListWidgetItem* maskItem(const QString& mask, bool checked) {
    auto* item = new QListWidgetItem(mask);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

}  // namespace

UnrarMaskEditor::UnrarMaskEditor(QWidget* parent) : QGroupBox(QStringLiteral("Move to unrar folder"), parent) {
    setObjectName(QStringLiteral("MoveFilesToUnrarDir"));
    auto* grid = new QGridLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("unrarmasklist"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setMinimumHeight(70);
    mask_ = new QLineEdit(this);
    mask_->setObjectName(QStringLiteral("unrarmaskedit"));
    auto* add = new QPushButton(QStringLiteral("Add new"), this);
    add->setObjectName(QStringLiteral("unrarmaskadd"));
    add->setToolTip(QStringLiteral("Add filemask to list"));
    auto* del = new QPushButton(QStringLiteral("Delete"), this);
    del->setObjectName(QStringLiteral("unrarmaskdelete"));
    del->setToolTip(QStringLiteral("Delete filemask from list"));
    // The list spans the three rows of column 0, next to the mask box and the two buttons.
    grid->addWidget(list_, 0, 0, 3, 1);
    grid->addWidget(mask_, 0, 1);
    grid->addWidget(add, 1, 1);
    grid->addWidget(del, 2, 1);
    connect(add, &QPushButton::clicked, this, &UnrarMaskEditor::addMask);
    connect(del, &QPushButton::clicked, this, &UnrarMaskEditor::deleteSelected);
}

void UnrarMaskEditor::setValue(const std::string& value) {
    // clear() deletes the previous items, so setValue replaces the list instead of adding to it.
    list_->clear();
    for (const UnrarMoveMask& m : parseUnrarMoveMasks(value)) list_->addItem(maskItem(QString::fromStdString(m.mask), m.selected));
}

std::string UnrarMaskEditor::value() const {
    std::vector<UnrarMoveMask> masks;
    // Row order and check state carry over, so row i becomes entry i of the joined string.
    for (int i = 0; i < list_->count(); ++i)
        masks.push_back({list_->item(i)->checkState() == Qt::Checked, list_->item(i)->text().toStdString()});
    return joinUnrarMoveMasks(masks);
}

void UnrarMaskEditor::addMask() {
    const QString mask = mask_->text().trimmed();
    // Text that is empty after trimming is ignored, but the box is cleared either way. Duplicates
    // are not checked, and a new mask starts unchecked.
    if (!mask.isEmpty()) list_->addItem(maskItem(mask, false));
    mask_->clear();
}

// Deleting a QListWidgetItem removes it from its list. selectedItems() returns a copy, so deleting
// while iterating over it works.
void UnrarMaskEditor::deleteSelected() { qDeleteAll(list_->selectedItems()); }

}  // namespace vexlo
