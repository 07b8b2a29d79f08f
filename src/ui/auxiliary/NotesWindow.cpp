/*
 * Edits the notes file in a modal dialog. The text is loaded once on opening and written back only
 * through OK. The editor's geometry, font and word-wrap setting are read from the shared settings
 * object and written back to it.
 */
#include "ui/auxiliary/NotesWindow.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "base/BinaryFile.h"
#include "config/Options.h"
#include "ui/shared/TextWindowSettings.h"

namespace vexlo {

NotesWindow::NotesWindow(TTextWindowSettings& settings, std::filesystem::path file, const QString& title, QWidget* parent)
    : QDialog(parent), s_(settings), file_(std::move(file)) {
    setObjectName(QStringLiteral("NotesForm"));
    setWindowTitle(title);
    setWindowFlag(Qt::Tool);
    setSizeGripEnabled(true);
    setMinimumSize(200, 150);
    setModal(true);

    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("notesmemo"));
    edit_->setFont(fontOf(s_));
    color_ = fontColorOf(s_);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, color_);
    edit_->setPalette(pal);
    edit_->setLineWrapMode(s_.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    std::string text;
    if (loadFile(file_, text)) {
        edit_->setPlainText(QString::fromStdString(text));
        // A file that fails to load leaves the editor empty. After a load the cursor goes to the
        // end of the text.
        edit_->moveCursor(QTextCursor::End);
    }

    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    QAction* wrap = menu->addAction(QStringLiteral("WordWrap"));
    wrap->setCheckable(true);
    QAction* font = menu->addAction(QStringLiteral("Font..."));
    // The check mark is refreshed from the settings each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, wrap] { wrap->setChecked(s_.WordWrap); });
    connect(wrap, &QAction::triggered, this, [this](bool on) {
        // Word wrap is written to the settings at once, so a Cancel keeps this change too.
        s_.WordWrap = on;
        edit_->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    connect(font, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, edit_->font(), this);
        // A cancelled font dialog leaves the font as it is. The chosen font reaches the settings
        // only when the window closes.
        if (ok) edit_->setFont(f);
    });
    connect(edit_, &QWidget::customContextMenuRequested, this, [this, menu](QPoint at) { menu->popup(edit_->mapToGlobal(at)); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NotesWindow::saveAndClose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(edit_);
    lay->addWidget(buttons);
    placeWindow(this, s_, false);
}

void NotesWindow::saveAndClose() {
    saveFileAtomic(file_, edit_->toPlainText().toStdString());
    accept();
}

void NotesWindow::done(int r) {
    // OK and Cancel both end here through accept or reject, so geometry and font are stored on
    // either path. color_ is stored as it was read, since nothing here changes it.
    storeGeometry(s_, this);
    storeFont(s_, edit_->font(), color_);
    QDialog::done(r);
}

}  // namespace vexlo
