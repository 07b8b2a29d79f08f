/*
 * Builds one modal, always-on-top dialog in one of six modes: close or delete confirmation, a
 * 15-second shutdown or sleep countdown, password entry, or name entry with download and unrar
 * folders. The static ask functions create the dialog, fill it, run exec and copy the results out.
 * Each mode creates only its own widgets, so the members of other modes stay null. In Name mode,
 * setNameRequest must follow construction before exec. The shown folders are then recomputed from
 * the chosen name, the two base folders and the two +NZB name boxes whenever any of them changes.
 */
#include "ui/shared/PromptDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "base/NormalizePath.h"
#include "config/NameHistory.h"
#include "config/Options.h"
#include "config/ReleaseName.h"
#include "queue/QueueText.h"

namespace vexlo {

namespace {

// The style's standard icon at 32 px, top-aligned beside the text.
QLabel* iconLabel(QWidget* parent, QStyle::StandardPixmap which) {
    auto* l = new QLabel(parent);
    l->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
    l->setAlignment(Qt::AlignTop);
    return l;
}

}  // namespace

PromptDialog::PromptDialog(Mode mode, QWidget* parent) : QDialog(parent), mode_(mode) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    switch (mode) {
    case Mode::Close: buildConfirmation(QStringLiteral("Close"), QStringLiteral("Close Vexlo?")); break;
    case Mode::Delete:
        buildConfirmation(QStringLiteral("Delete"), QStringLiteral("Delete files(s) from download queue?"));
        break;
    case Mode::ShutdownCountdown:
        buildCountdown(QStringLiteral("Shutting down computer..."),
                       QStringLiteral("Vexlo is shutting down computer. You have 15 seconds to abort."));
        break;
    case Mode::SleepCountdown:
        buildCountdown(QStringLiteral("Going into sleep mode..."),
                       QStringLiteral("Vexlo is putting computer in sleep(hibernate) mode. You have 15 seconds to abort."));
        break;
    case Mode::Password: buildPassword(); break;
    case Mode::Name: buildName(); break;
    }
    // Run after building, so rect() already has the mode's fixed size.
    placeOnParent();
}

void PromptDialog::placeOnParent() {
    // Centres on the parent's top-level window: a 376x129 dialog over a window centred at
    // (800,450) moves to (613,386).
    if (QWidget* p = parentWidget()) move(p->window()->geometry().center() - rect().center());
}

void PromptDialog::buildConfirmation(const QString& caption, const QString& text) {
    setWindowTitle(caption);
    setFixedSize(376, 129);
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(iconLabel(this, QStyle::SP_MessageBoxWarning));
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("prompt_text"));
    row->addWidget(label, 1);
    lay->addLayout(row);
    // Exists only in the confirmation modes; dontShowAgain reports false in the others.
    dontShow_ = new QCheckBox(QStringLiteral("Do not show this dialog again"), this);
    lay->addWidget(dontShow_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

bool PromptDialog::dontShowAgain() const { return dontShow_ && dontShow_->isChecked(); }

void PromptDialog::buildCountdown(const QString& caption, const QString& text) {
    setWindowTitle(caption);
    setFixedSize(272, 124);
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(iconLabel(this, QStyle::SP_MessageBoxInformation));
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("prompt_text"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    lay->addLayout(row);
    abort_ = new QPushButton(QStringLiteral("Abort (15)"), this);
    abort_->setDefault(true);
    abort_->setFocus();
    lay->addWidget(abort_, 0, Qt::AlignHCenter);
    // Pressing Abort accepts, so Accepted means the user aborted.
    connect(abort_, &QPushButton::clicked, this, &QDialog::accept);
    connect(&countdown_, &QTimer::timeout, this, &PromptDialog::tick);
}

void PromptDialog::startCountdown(int intervalMs) {
    // Reset to 15 on each start; the interval is how long each displayed second lasts.
    seconds_ = 15;
    countdown_.start(intervalMs);
}

void PromptDialog::tick() {
    // Starting from 15, the label reads Abort (14) after the first tick; on the tick that reaches
    // 0 the timer stops and the dialog ends Rejected.
    --seconds_;
    if (seconds_ > 0) {
        abort_->setText(QStringLiteral("Abort (%1)").arg(seconds_));
        return;
    }
    countdown_.stop();
    done(QDialog::Rejected);  // ran out: not aborted
}

void PromptDialog::buildPassword() {
    setWindowTitle(QStringLiteral("Enter password"));
    setFixedSize(666, 90);
    auto* lay = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("prompt_edit"));
    lay->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

void PromptDialog::buildName() {
    setWindowTitle(QStringLiteral("Enter name"));
    setFixedSize(666, 180);
    auto* lay = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameBox_ = new QComboBox(this);
    nameBox_->setObjectName(QStringLiteral("prompt_namebox"));
    nameBox_->setEditable(true);
    // Typed text is not added to the list.
    nameBox_->setInsertPolicy(QComboBox::NoInsert);
    nameRow->addWidget(nameBox_, 1);
    previous_ = new QToolButton(this);
    previous_->setText(QStringLiteral("Previous names"));
    previous_->setPopupMode(QToolButton::InstantPopup);
    // Owned by the button; it stays empty until setNameRequest fills it.
    previous_->setMenu(new QMenu(previous_));
    nameRow->addWidget(previous_);
    lay->addLayout(nameRow);

    // Builds a caption, an elided folder label, a ... button that calls choose, and a +NZB name
    // box that recomputes the folders.
    auto folderRow = [this, lay](const QString& caption, QLabel*& label, const QString& buttonHint, QCheckBox*& box,
                                 const QString& boxHint, void (PromptDialog::*choose)()) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption, this));
        label = new QLabel(this);
        label->setMinimumWidth(400);
        row->addWidget(label, 1);
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        button->setToolTip(buttonHint);
        connect(button, &QToolButton::clicked, this, choose);
        row->addWidget(button);
        box = new QCheckBox(QStringLiteral("+NZB name"), this);
        box->setToolTip(boxHint);
        connect(box, &QCheckBox::toggled, this, &PromptDialog::updateFolders);
        row->addWidget(box);
        lay->addLayout(row);
    };
    folderRow(QStringLiteral("Download to"), downloadLabel_, QStringLiteral("Select download folder"), addDownload_,
              QStringLiteral("Add NZB name to download path"), &PromptDialog::chooseDownloadFolder);
    folderRow(QStringLiteral("Unrar to"), unrarLabel_, QStringLiteral("Select unrar folder"), addUnrar_,
              QStringLiteral("Add NZB name to unrar path"), &PromptDialog::chooseUnrarFolder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    connect(nameBox_, &QComboBox::currentTextChanged, this, &PromptDialog::updateFolders);

    // Returns false on cancel and leaves folder untouched; the choose functions also do nothing
    // while it is unset.
    chooseFolder = [this](QString& folder) {
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Download folder"), folder);
        if (chosen.isEmpty()) return false;
        folder = chosen;
        return true;
    };
}

void PromptDialog::setNameRequest(const NameRequest& r, NameHistory& history) {
    history_ = &history;
    downloadBase_ = r.downloadBase;
    unrarBase_ = r.unrarBase;
    explicitUnrar_ = r.explicitUnrar;
    // Signals are blocked while the box is refilled, so updateFolders runs once at the end with
    // everything set.
    QSignalBlocker block(nameBox_);
    nameBox_->clear();
    nameBox_->addItem(r.name);
    // The full name comes first, then each space-separated word: the name "x y" gives the items "x
    // y", "x" and "y".
    for (const QString& w : r.name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) nameBox_->addItem(w);
    const std::string release = releaseNameOf(r.name.toStdString());
    // A found release name goes in at index 1, right after the full name, and is preselected when
    // the request asks for that.
    if (!release.empty()) nameBox_->insertItem(1, QString::fromStdString(release));
    nameBox_->setCurrentIndex(!release.empty() && r.releaseNameDefault ? 1 : 0);
    {
        QSignalBlocker b1(addDownload_), b2(addUnrar_);
        addDownload_->setChecked(r.addNameToDownload);
        addUnrar_->setChecked(r.addNameToUnrar);
    }
    QMenu* menu = previous_->menu();
    menu->clear();
    // Each remembered name becomes a menu action that puts it in the edit box.
    for (const auto& n : history.names()) {
        const QString name = QString::fromStdString(n);
        menu->addAction(name, this, [this, name] { pickPreviousName(name); });
    }
    menu->addSeparator();
    updateFolders();
}

void PromptDialog::updateFolders() {
    if (!nameBox_) return;
    // The current text, typed or picked, is cleaned before it becomes a folder name.
    const std::string name = CleanFileName(nameBox_->currentText().toStdString());
    auto folder = [&name](const QString& base, bool addName) {
        // Base and a slash, then with the box checked the name and another slash, all normalised.
        std::string f = base.toStdString() + "/";
        if (addName) f += name + "/";
        return QString::fromStdString(NormalizePath(f));
    };
    downloadFolder_ = folder(downloadBase_, addDownload_->isChecked());
    // Without an explicit unrar folder, unrar goes to the download folder and its checkbox has no
    // effect.
    unrarFolder_ = explicitUnrar_ ? folder(unrarBase_, addUnrar_->isChecked()) : downloadFolder_;
    for (auto [label, text] : {std::pair{downloadLabel_, downloadFolder_}, std::pair{unrarLabel_, unrarFolder_}}) {
        label->setToolTip(text);
        // The full path goes in the tooltip and middle-elided text in the label; until layout
        // gives a width, the 400 px minimum is used.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width() > 0 ? label->width() : 400));
    }
}

void PromptDialog::chooseDownloadFolder() {
    // Browsing starts at the full current folder, name included; the pick becomes the new base, so
    // with the box checked the name is added again below it.
    QString folder = downloadFolder_;
    if (!chooseFolder || !chooseFolder(folder)) return;
    downloadBase_ = folder;
    updateFolders();
}

void PromptDialog::chooseUnrarFolder() {
    // Also starts from the download folder; picking one makes the unrar folder explicit from then
    // on.
    QString folder = downloadFolder_;
    if (!chooseFolder || !chooseFolder(folder)) return;
    unrarBase_ = folder;
    explicitUnrar_ = true;
    updateFolders();
}

void PromptDialog::pickPreviousName(const QString& name) {
    nameBox_->setEditText(name);
    updateFolders();
    // The history is told of the pick when one is attached.
    if (history_) history_->picked(name.toStdString());
}

void PromptDialog::accept() {
    // Only Name mode with a history records the accepted name.
    if (mode_ == Mode::Name && history_) history_->add(nameBox_->currentText().toStdString());
    QDialog::accept();
}

bool PromptDialog::askClose(QWidget* parent, bool& showAgain) {
    PromptDialog d(Mode::Close, parent);
    const bool ok = d.exec() == QDialog::Accepted;
    // Only clears the caller's flag and never sets it.
    if (d.dontShowAgain()) showAgain = false;
    return ok;
}

bool PromptDialog::askDelete(QWidget* parent, bool& showAgain) {
    PromptDialog d(Mode::Delete, parent);
    const bool ok = d.exec() == QDialog::Accepted;
    if (d.dontShowAgain()) showAgain = false;
    return ok;
}

bool PromptDialog::shutdownCountdown(QWidget* parent, bool sleep) {
    PromptDialog d(sleep ? Mode::SleepCountdown : Mode::ShutdownCountdown, parent);
    d.startCountdown();
    return d.exec() == QDialog::Accepted;
}

bool PromptDialog::askPassword(QWidget* parent, QString& password) {
    PromptDialog d(Mode::Password, parent);
    // Prefilled and fully selected, so typing replaces the old password.
    d.edit_->setText(password);
    d.edit_->selectAll();
    if (d.exec() != QDialog::Accepted) return false;
    password = d.edit_->text();
    return true;
}

bool PromptDialog::askName(QWidget* parent, const NameRequest& request, QString& name, QString& downloadFolder,
                           QString& unrarFolder) {
    PromptDialog d(Mode::Name, parent);
    // The session's name history fills the Previous names menu and records the accepted name.
    d.setNameRequest(request, sessionNameHistory());
    if (d.exec() != QDialog::Accepted) return false;
    // Read after exec while d still exists; a cancelled run leaves the outputs unchanged.
    name = d.nameBox_->currentText();
    downloadFolder = d.downloadFolder_;
    unrarFolder = d.unrarFolder_;
    return true;
}

bool PromptDialog::askNameWith(QWidget* parent, const TOptions& o, std::string& name, std::string& downloadFolder,
                               std::string& unrarFolder) {
    // Copies the option values into a request; the output strings are written only on accept.
    NameRequest r;
    r.name = QString::fromStdString(name);
    r.downloadBase = QString::fromStdString(o.DownloadDir);
    r.explicitUnrar = o.UnrarToDifferentDir;
    r.unrarBase = QString::fromStdString(o.UnrarDifferentDir);
    r.addNameToDownload = o.BasedOnNZBName;
    r.addNameToUnrar = o.CreateDirNZBName;
    r.releaseNameDefault = o.RlsNameDefault;
    QString n, d, u;
    if (!askName(parent, r, n, d, u)) return false;
    name = n.toStdString();
    downloadFolder = d.toStdString();
    unrarFolder = u.toStdString();
    return true;
}

}  // namespace vexlo
