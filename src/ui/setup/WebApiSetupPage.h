#pragma once
// The setup page of the download-client API: on/off, host, port, the key
// (shown as dots, with a button that makes a new one) and the categories as
// "name=folder" pairs. It edits a copy that the dialog's OK takes over.
#include <QWidget>

#include "config/NewznabSettings.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace vexlo {

class WebApiSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit WebApiSetupPage(const TWebApiSettings& settings, QWidget* parent = nullptr);

    TWebApiSettings settings() const;
    // Replaces the key by a new random one.
    void newKey();

private:
    QCheckBox* enabled_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLineEdit* categories_ = nullptr;
};

}  // namespace vexlo
