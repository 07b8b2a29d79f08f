/*
 * Turns a table of SetupField entries into labelled controls on a page and moves values between
 * those controls and a TOptions. buildPage groups consecutive fields under group boxes; for each
 * field, addRow creates the controls and place puts them in a five-column grid. Each Row pairs the
 * field with a leading label, its box and an optional trailing button or unit label, and byName_
 * finds rows by object name. load and store go through each field's ref, and updateEnabled enables
 * each row from its enabledBy check box.
 */
#include "ui/setup/SetupBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace vexlo {

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Width of a number box: room for six digits.
constexpr int kNumberWidth = 70;

// Text without exactly one '|' gives an empty filter, and an empty filter makes the File button
// open chooseProgram.
QString fileFilter(const char* items) {
    // "Wav file|*.wav" -> "Wav file (*.wav)"; "" (a program) -> ""
    const QStringList parts = q(items).split(QLatin1Char('|'));
    return parts.size() == 2 ? parts[0] + QStringLiteral(" (") + parts[1] + QStringLiteral(")") : QString();
}

// A program file: executables (and folders) first, every file as the second choice.
QString chooseProgram(QWidget* parent, const QString& start) {
    QFileDialog dlg(parent, QString(), start);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    const QString programs = QStringLiteral("Programs (*)");
    dlg.setNameFilters({programs, QStringLiteral("All files (*)")});
    // Both name filters match every name; the difference lies in the QDir filter, which adds
    // Executable for the Programs choice and is reapplied each time the user switches.
    auto showFor = [&dlg, programs](const QString& chosen) {
        const QDir::Filters base = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot;
        dlg.setFilter(chosen == programs ? base | QDir::Executable : base);
    };
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, showFor);
    showFor(programs);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().front();
}

}  // namespace

// Cuts at the first \r or \n and trims what is left: " abc \r\ndef" gives "abc", while text with
// no break is only trimmed.
QString SetupBinder::firstLineTrimmed(const QString& text) {
    qsizetype cut = text.size();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            cut = i;
            break;
        }
    return text.left(cut).trimmed();
}

void SetupBinder::keepFirstLine(QLineEdit* edit) {
    connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& t) {
        // Setting the text fires this handler again, but the new text has no break, so it stops
        // there.
        if (t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n'))) edit->setText(firstLineTrimmed(t));
    });
    connect(edit, &QLineEdit::editingFinished, edit, [edit] {
        // Trimming waits for the end of editing, so a space typed at the end survives while the
        // user is still typing.
        const QString clean = firstLineTrimmed(edit->text());
        if (clean != edit->text()) edit->setText(clean);
    });
}

SetupBinder::Row& SetupBinder::addRow(const SetupField& f, QWidget* parent) {
    auto row = std::make_unique<Row>();
    row->field = f;
    const QString name = q(f.name);
    row->name = name;
    row->field.name = "";
    if (f.kind == FieldKind::Check) {
        auto* cb = new QCheckBox(q(f.caption), parent);
        cb->setObjectName(name);
        cb->setToolTip(q(f.hint));
        row->box = cb;
        // Any check box may enable other rows, so each toggle reruns updateEnabled over all rows.
        connect(cb, &QCheckBox::toggled, this, &SetupBinder::updateEnabled);
    } else {
        auto* label = new QLabel(q(f.caption), parent);
        row->lead = label;
        if (f.kind == FieldKind::Choice) {
            auto* combo = new QComboBox(parent);
            combo->addItems(q(f.items).split(QLatin1Char('|')));
            combo->setToolTip(q(f.hint));
            row->box = combo;
        } else {
            auto* edit = new QLineEdit(parent);
            edit->setToolTip(q(f.hint));
            if (f.kind == FieldKind::Number) edit->setFixedWidth(kNumberWidth);
            if (f.kind == FieldKind::Secret) edit->setEchoMode(QLineEdit::Password);
            if (f.firstLine) keepFirstLine(edit);
            row->box = edit;
            if (f.kind == FieldKind::Folder || f.kind == FieldKind::File) {
                auto* choose = new QToolButton(parent);
                choose->setText(QStringLiteral("..."));
                choose->setObjectName(name + QStringLiteral("_choose"));
                const bool folder = f.kind == FieldKind::Folder;
                // For a folder, items holds the dialog title; for a file, it holds the filter
                // text.
                const QString title = folder ? q(f.items) : QString();
                const QString filter = folder ? QString() : fileFilter(f.items);
                connect(choose, &QToolButton::clicked, edit, [edit, folder, title, filter] {
                    if (folder) {
                        const QString dir = QFileDialog::getExistingDirectory(edit, title, edit->text());
                        if (!dir.isEmpty()) edit->setText(dir);
                        return;
                    }
                    const QString start = QFileInfo(edit->text()).absolutePath();
                    const QString file = filter.isEmpty() ? chooseProgram(edit, start)
                                                          : QFileDialog::getOpenFileName(edit, QString(), start, filter);
                    // A file is taken only if it exists; a cancelled dialog gives an empty name
                    // and changes nothing.
                    if (!file.isEmpty() && QFileInfo::exists(file)) edit->setText(file);
                });
                row->tail = choose;
            }
        }
        row->box->setObjectName(name);
        label->setBuddy(row->box);
        if (!row->tail && *f.suffix) row->tail = new QLabel(q(f.suffix).trimmed(), parent);
    }
    Row& ref = *row;
    // The raw pointer in byName_ stays valid because rows_ owns each Row through a unique_ptr, and
    // a growing vector moves the pointer, not the Row.
    byName_[name] = row.get();
    rows_.push_back(std::move(row));
    return ref;
}

void SetupBinder::place(Row& row, QGridLayout* grid, int r) {
    // Any non-empty enabledBy indents the row: a label gets an indent, a check box a left margin.
    const bool indent = *row.field.enabledBy != '\0';
    QWidget* first = row.lead ? row.lead : row.box;
    if (indent) {
        // Dependent controls sit a little to the right of their check box.
        if (auto* label = qobject_cast<QLabel*>(first)) label->setIndent(20);
        else first->setStyleSheet(QStringLiteral("QCheckBox { margin-left: 20px; }"));
    }
    switch (row.field.kind) {
        // The grid's columns are 0 for the label, 1 to 3 for the box and 4 for the tail; a check
        // box spans all five.
        case FieldKind::Check: grid->addWidget(row.box, r, 0, 1, 5); break;
        case FieldKind::Number:
        case FieldKind::Choice:
            grid->addWidget(row.lead, r, 0);
            // Number and choice boxes keep their own width; with a unit, the box and the unit
            // share one row layout and a stretch pushes them left.
            if (row.tail) {
                // The unit follows its box, however wide the column is.
                auto* line = new QHBoxLayout;
                line->setContentsMargins(0, 0, 0, 0);
                line->addWidget(row.box);
                line->addWidget(row.tail);
                line->addStretch(1);
                grid->addLayout(line, r, 1, 1, 4);
            } else {
                grid->addWidget(row.box, r, 1);
            }
            break;
        default:
            // The boxes of the other kinds span columns 1 to 3, leaving column 4 for the button or
            // unit.
            grid->addWidget(row.lead, r, 0);
            grid->addWidget(row.box, r, 1, 1, 3);
            if (row.tail) grid->addWidget(row.tail, r, 4);
            break;
    }
}

QVBoxLayout* SetupBinder::buildPage(const SetupTable& table, QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    QGridLayout* grid = nullptr;
    std::string group = "\x01";
    int r = 0;
    for (const SetupField& f : table) {
        // A new grid starts at the first field and whenever the group differs from the previous
        // field's, so a group name that reappears later gets a second box. An empty group puts its
        // grid straight on the page.
        if (!grid || group != f.group) {
            group = f.group;
            QWidget* holder = page;
            if (!group.empty()) {
                auto* box = new QGroupBox(q(f.group), page);
                outer->addWidget(box);
                holder = box;
            }
            grid = new QGridLayout;
            grid->setColumnStretch(3, 1);
            if (holder == page) outer->addLayout(grid);
            else holder->setLayout(grid);
            r = 0;
        }
        Row& row = addRow(f, grid->parentWidget() ? grid->parentWidget() : page);
        place(row, grid, r++);
    }
    return outer;
}

std::vector<SetupBinder::Row*> SetupBinder::rows() const {
    std::vector<Row*> out;
    for (const auto& r : rows_) out.push_back(r.get());
    return out;
}

void SetupBinder::load(TOptions& o) {
    for (Row* row : rows()) {
        const SetupField& f = row->field;
        if (auto* cb = qobject_cast<QCheckBox*>(row->box)) {
            cb->setChecked(std::get<FlagRef>(f.ref)(o));
        } else if (auto* combo = qobject_cast<QComboBox*>(row->box)) {
            combo->setCurrentIndex(std::get<NumberRef>(f.ref)(o));
        } else if (auto* edit = qobject_cast<QLineEdit*>(row->box)) {
            // The option holds the number times scale, and integer division drops the rest: with
            // scale 1024, a stored 1500 shows as 1, and store writes 1 back as 1024.
            if (f.kind == FieldKind::Number) edit->setText(QString::number(std::get<NumberRef>(f.ref)(o) / f.scale));
            else edit->setText(QString::fromStdString(std::get<TextRef>(f.ref)(o)));
        }
    }
    // Runs once after loading, since toggled fires only for check boxes whose state changed, and
    // dependent rows must match the loaded values.
    updateEnabled();
}

void SetupBinder::clampNumbers() {
    for (Row* row : rows()) {
        const SetupField& f = row->field;
        // Fields whose max is not above min have no range and are skipped. With the range 1..999,
        // "5000" becomes "999", and text that is not a number becomes "1".
        if (f.kind != FieldKind::Number || f.max <= f.min) continue;
        auto* edit = static_cast<QLineEdit*>(row->box);
        bool ok = false;
        const long long v = edit->text().toLongLong(&ok);
        const long long clamped = !ok ? f.min : std::clamp<long long>(v, f.min, f.max);
        edit->setText(QString::number(clamped));
    }
}

QLineEdit* SetupBinder::invalidNumber() const {
    for (Row* row : rows()) {
        if (row->field.kind != FieldKind::Number) continue;
        auto* edit = static_cast<QLineEdit*>(row->box);
        bool ok = false;
        // Returns the first Number box in table order whose text is not an int, an empty one
        // included; store would read such text as 0.
        edit->text().toInt(&ok);
        if (!ok) return edit;
    }
    return nullptr;
}

void SetupBinder::store(TOptions& o) const {
    for (Row* row : rows()) {
        const SetupField& f = row->field;
        if (auto* cb = qobject_cast<QCheckBox*>(row->box)) {
            std::get<FlagRef>(f.ref)(o) = cb->isChecked();
        } else if (auto* combo = qobject_cast<QComboBox*>(row->box)) {
            std::get<NumberRef>(f.ref)(o) = combo->currentIndex();
        } else if (auto* edit = qobject_cast<QLineEdit*>(row->box)) {
            if (f.kind == FieldKind::Number) std::get<NumberRef>(f.ref)(o) = edit->text().toInt() * f.scale;
            else std::get<TextRef>(f.ref)(o) = (f.firstLine ? firstLineTrimmed(edit->text()) : edit->text()).toStdString();
        }
    }
}

void SetupBinder::updateEnabled() {
    std::map<QString, bool> on;
    for (Row* row : rows()) {
        const SetupField& f = row->field;
        bool enabled = true;
        if (*f.enabledBy) {
            const QString by = q(f.enabledBy);
            auto it = byName_.find(by);
            auto* cb = it == byName_.end() ? nullptr : qobject_cast<QCheckBox*>(it->second->box);
            // A row is on only when its controller exists, is a check box, is checked and was
            // itself on; for a controller later in the table, only its check counts. For example,
            // with B enabled by A and C by B, unchecking A turns off both B and C.
            enabled = cb && cb->isChecked() && (on.count(by) == 0 || on[by]);
        }
        on[row->name] = enabled;
        for (QWidget* w : {row->lead, row->box, row->tail})
            if (w) w->setEnabled(enabled);
    }
}

QWidget* SetupBinder::control(const QString& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second->box;
}

}  // namespace vexlo
