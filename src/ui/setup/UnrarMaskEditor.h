#pragma once
// The "Move to unrar folder" group of the unrar page: a checked list of file
// masks (several selectable at once), a mask box, "Add new" and "Delete".
#include <QGroupBox>
#include <string>

class QLineEdit;
class QListWidget;

namespace vexlo {

class UnrarMaskEditor : public QGroupBox {
    Q_OBJECT
public:
    explicit UnrarMaskEditor(QWidget* parent = nullptr);

    // MoveFilesToUnrarDir: "|"-joined entries of a flag ("1" checked) and a mask.
    void setValue(const std::string& value);
    std::string value() const;

    QListWidget* list() const { return list_; }
    QLineEdit* maskBox() const { return mask_; }
    void addMask();
    void deleteSelected();

private:
    QListWidget* list_ = nullptr;
    QLineEdit* mask_ = nullptr;
};

}  // namespace vexlo
