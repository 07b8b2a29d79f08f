/*
 * Builds the modal about dialog as a column: icon, bold version line with build date, word-wrapped
 * about text, an optional site link and an OK button. The link is a local label class that opens
 * its address through the desktop's URL handler.
 */
#include "ui/auxiliary/AboutBox.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "app/VersionCheck.h"
#include "ui/shared/Icons.h"

namespace vexlo {

namespace {

// A link label: underlined while the mouse is over it, opens its address on a click.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& url, QWidget* parent) : QLabel(url, parent), url_(url) {
        setCursor(Qt::PointingHandCursor);
        // The blue colour and pointing cursor mark the label as clickable. The underline appears
        // only while the mouse is over it.
        setStyleSheet(QStringLiteral("color: rgb(0, 0, 200);"));
    }

protected:
    void enterEvent(QEnterEvent*) override { underline(true); }
    void leaveEvent(QEvent*) override { underline(false); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a left-button release opens the address; other buttons do nothing.
        if (e->button() == Qt::LeftButton) QDesktopServices::openUrl(QUrl(url_));
    }

private:
    void underline(bool on) {
        // The font is copied, changed and set back, since the widget's font cannot be edited in
        // place.
        QFont f = font();
        f.setUnderline(on);
        setFont(f);
    }
    QString url_;
};

}  // namespace

AboutBox::AboutBox(const QString& title, const QString& aboutText, const QString& siteUrl, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(title);
    setWindowFlag(Qt::Tool);
    setModal(true);
    auto* icon = new QLabel(this);
    icon->setPixmap(vexloIcon(IconId::Program).pixmap(48, 48));
    auto* version = new QLabel(QStringLiteral("<b>Vexlo %1</b> [%2]")
                                   .arg(QString::fromStdString(versionText(kProgramVersion)),
                                        QLatin1String(AppController::kVersionDate)),
                               this);
    version->setObjectName(QStringLiteral("versionlabel"));
    auto* text = new QLabel(aboutText, this);
    text->setObjectName(QStringLiteral("abouttext"));
    text->setWordWrap(true);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(icon, 0, Qt::AlignHCenter);
    lay->addWidget(version, 0, Qt::AlignHCenter);
    lay->addWidget(text);
    // No site address: no link.
    if (!siteUrl.isEmpty()) {
        auto* link = new LinkLabel(siteUrl, this);
        link->setObjectName(QStringLiteral("sitelink"));
        lay->addWidget(link, 0, Qt::AlignHCenter);
    }
    lay->addWidget(ok);
    // The size is fixed from the layout's hint once every widget is in place, at least 320 pixels
    // wide, so the box cannot be resized.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

}  // namespace vexlo
