/*
 * Shows an NFO text in a read-only QTextBrowser whose web addresses become clickable links, with a
 * context menu for saving, centring, wrapping and choosing the font. Placement, font, colour and
 * wrap come from a shared TTextWindowSettings, which the menu edits live and closeEvent writes
 * back. The plain text is kept apart from the HTML, so saving writes it unchanged.
 */
#include "ui/shared/NfoViewer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "base/BinaryFile.h"
#include "config/Options.h"
#include "ui/shared/TextWindowSettings.h"

namespace vexlo {

QString NfoViewer::linkedHtml(const QString& text) {
    static const QRegularExpression url(QStringLiteral(R"(((?:https?|ftp)://[^\s<>"]+|www\.[^\s<>"]+))"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString html;
    int last = 0;
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Text between matches is escaped, so NFO characters such as < or & show literally.
        html += text.mid(last, m.capturedStart() - last).toHtmlEscaped();
        QString href = m.captured(1);
        if (href.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) href.prepend(QStringLiteral("http://"));
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), m.captured(1).toHtmlEscaped());
        last = m.capturedEnd();
    }
    html += text.mid(last).toHtmlEscaped();
    // pre keeps the NFO's spacing and line breaks, and the zero margin removes the block's default
    // gap.
    return QStringLiteral("<pre style=\"margin:0\">") + html + QStringLiteral("</pre>");
}

NfoViewer::NfoViewer(TTextWindowSettings& settings, std::filesystem::path dataFolder, const QString& name,
                     const QString& text, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(settings), dataFolder_(std::move(dataFolder)), text_(text) {
    setObjectName(QStringLiteral("NFOForm"));
    // The window is deleted when closed, so callers must not keep the pointer beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(name);
    setMinimumSize(150, 150);
    view_ = new QTextBrowser(this);
    view_->setObjectName(QStringLiteral("nfomemo"));
    view_->setOpenExternalLinks(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    view_->setFont(fontOf(s_));
    // Kept so closeEvent can store the colour with the font; nothing here changes it.
    color_ = fontColorOf(s_);
    QPalette pal = view_->palette();
    pal.setColor(QPalette::Text, color_);
    view_->setPalette(pal);
    view_->setLineWrapMode(s_.WordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    view_->setHtml(linkedHtml(text));
    view_->viewport()->installEventFilter(this);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(view_);

    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    QAction* save = menu->addAction(QStringLiteral("Save NFO"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    // Also added to the window, so Ctrl+S works without opening the menu.
    addAction(save);
    QAction* center = menu->addAction(QStringLiteral("Screen center"));
    center->setCheckable(true);
    QAction* wrap = menu->addAction(QStringLiteral("WordWrap"));
    wrap->setCheckable(true);
    QAction* font = menu->addAction(QStringLiteral("Font..."));
    // The check marks are refreshed from the settings each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, center, wrap] {
        center->setChecked(s_.Centered);
        wrap->setChecked(s_.WordWrap);
    });
    connect(save, &QAction::triggered, this, &NfoViewer::saveAs);
    // Only the setting changes; the open window does not move.
    connect(center, &QAction::triggered, this, [this](bool on) { s_.Centered = on; });
    connect(wrap, &QAction::triggered, this, [this](bool on) {
        s_.WordWrap = on;
        view_->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
    connect(font, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, view_->font(), this);
        // A cancelled dialog leaves the font alone.
        if (ok) view_->setFont(f);
    });
    connect(view_, &QWidget::customContextMenuRequested, this, [this, menu](QPoint at) { menu->popup(view_->mapToGlobal(at)); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    placeWindow(this, s_, s_.Centered);
}

bool NfoViewer::eventFilter(QObject* o, QEvent* e) {
    // Copy on release: any selection goes to the clipboard and is then cleared.
    if (o == view_->viewport() && e->type() == QEvent::MouseButtonRelease) {
        QTextCursor c = view_->textCursor();
        if (c.hasSelection()) {
            // selectedText separates paragraphs with U+2029, which is turned into newlines here.
            QApplication::clipboard()->setText(c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
            c.clearSelection();
            view_->setTextCursor(c);
        }
    }
    return QWidget::eventFilter(o, e);
}

void NfoViewer::saveAs() {
    // Opens in the data folder with an .nfo filter; the suffix is added when the name lacks one,
    // and the window title is proposed as the file name.
    QFileDialog dlg(this, QString(), QString::fromStdString(dataFolder_.string()), QStringLiteral("NFO file (*.nfo)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("nfo"));
    dlg.selectFile(windowTitle());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    // Writes text_, the plain text, not the HTML on show.
    saveFileAtomic(dlg.selectedFiles().first().toStdString(), text_.toStdString());
}

void NfoViewer::closeEvent(QCloseEvent* e) {
    storeGeometry(s_, this);
    storeFont(s_, view_->font(), color_);
    QWidget::closeEvent(e);
}

}  // namespace vexlo
