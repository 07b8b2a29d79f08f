/*
 * Fills the page's widgets from a copy of TWebApiSettings in the constructor, and settings() reads
 * them back into a fresh value. Nothing is written back while the page is open. The key box is
 * read-only, so only newKey, wired to the New key button, changes the key. Every widget gets an
 * object name through named().
 */
#include "ui/setup/WebApiSetupPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/webapi/WebApiKey.h"

namespace vexlo {

namespace {

// Returns the same pointer it was given, so creating, naming and assigning a widget fit in one
// expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

WebApiSetupPage::WebApiSetupPage(const TWebApiSettings& s, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WAPI_setuppage"));
    enabled_ = named(new QCheckBox(QStringLiteral("Answer Sonarr, Radarr and Prowlarr on this address (SABnzbd's API)"), this),
                     "WAPI_setup_enabled");
    enabled_->setChecked(s.Enabled);
    host_ = named(new QLineEdit(QString::fromStdString(s.Host), this), "WAPI_setup_host");
    host_->setToolTip(QStringLiteral("127.0.0.1 answers only this computer"));
    port_ = named(new QSpinBox(this), "WAPI_setup_port");
    // The range keeps the port inside valid TCP values. setValue clamps a stored value outside
    // 1..65535 to the nearest end.
    port_->setRange(1, 65535);
    port_->setValue(s.Port);
    key_ = named(new QLineEdit(QString::fromStdString(s.ApiKey), this), "WAPI_setup_key");
    // The key is shown as dots and cannot be typed over.
    key_->setEchoMode(QLineEdit::Password);
    key_->setReadOnly(true);
    auto* make = named(new QPushButton(QStringLiteral("New key"), this), "WAPI_setup_newkey");
    connect(make, &QPushButton::clicked, this, &WebApiSetupPage::newKey);
    categories_ = named(new QLineEdit(QString::fromStdString(s.Categories), this), "WAPI_setup_categories");
    categories_->setPlaceholderText(QStringLiteral("tv=TV|movies=Movies"));
    categories_->setToolTip(QStringLiteral("Category=folder under the download folder, separated by |"));

    // The key box takes the spare width, and the button keeps its own size.
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(key_, 1);
    keyRow->addWidget(make);
    auto* form = new QFormLayout;
    form->addRow(QString(), enabled_);
    form->addRow(QStringLiteral("Host"), host_);
    form->addRow(QStringLiteral("Port"), port_);
    form->addRow(QStringLiteral("API key"), keyRow);
    form->addRow(QStringLiteral("Categories"), categories_);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(new QLabel(QStringLiteral("Changes take effect at the next start."), this));
    lay->addStretch(1);
}

TWebApiSettings WebApiSetupPage::settings() const {
    // Any field not set below keeps the default from TWebApiSettings.
    TWebApiSettings s;
    s.Enabled = enabled_->isChecked();
    s.Host = host_->text().trimmed().toStdString();
    if (s.Host.empty()) s.Host = "127.0.0.1";
    s.Port = port_->value();
    // The key is taken exactly as shown, without trimming.
    s.ApiKey = key_->text().toStdString();
    s.Categories = categories_->text().trimmed().toStdString();
    return s;
}

// The new key only takes effect when the dialog reads settings().
void WebApiSetupPage::newKey() { key_->setText(QString::fromStdString(makeWebApiKey())); }

}  // namespace vexlo
