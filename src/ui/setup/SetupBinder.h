#pragma once
// Moves values between the setup dialog's working copy and the controls of
// table pages: builds each row's controls (laid out in table order, groups as
// group boxes), fills them, clamps the ranged numbers, copies them back and
// keeps dependent controls enabled with their check boxes.
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "ui/setup/SetupField.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace vexlo {

class SetupBinder : public QObject {
    Q_OBJECT
public:
    explicit SetupBinder(QObject* parent = nullptr) : QObject(parent) {}

    // The controls of one row: the label or check box, the box, and the text or button after it.
    struct Row {
        SetupField field;
        QString name;  // the field's name, kept as the table's text may be temporary
        QWidget* lead = nullptr;
        QWidget* box = nullptr;
        QWidget* tail = nullptr;
    };

    // Builds the rows of a table onto an empty page; returns the page's layout
    // so that a page can add controls of its own below the rows.
    QVBoxLayout* buildPage(const SetupTable& table, QWidget* page);
    // Builds one row's controls under parent without placing them.
    Row& addRow(const SetupField& field, QWidget* parent);

    void load(TOptions& o);
    // Numeric validation: every ranged number box is replaced by its value
    // clamped to the range (a text that is no whole number becomes the minimum).
    void clampNumbers();
    // The first box that must hold a number and does not, or null.
    QLineEdit* invalidNumber() const;
    void store(TOptions& o) const;
    // Enables every row with its check box (recursively through chains of check boxes).
    void updateEnabled();

    // The box (or check box) of a control name, or null.
    QWidget* control(const QString& name) const;

    // Cuts a text before its first line break and trims blanks.
    static QString firstLineTrimmed(const QString& text);
    // Keeps a box to one line without surrounding blanks: a text with a line
    // break (pasted) is cleaned at once, blanks typed at the ends when editing ends.
    static void keepFirstLine(QLineEdit* edit);

private:
    void place(Row& row, QGridLayout* grid, int r);
    std::vector<Row*> rows() const;

    std::vector<std::unique_ptr<Row>> rows_;
    std::map<QString, Row*> byName_;
};

}  // namespace vexlo
