#pragma once
// The about box: version and build date, the language file's about line and
// a link to the program's site when it has one (underlined under the mouse). Modal.
#include <QDialog>

namespace vexlo {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const QString& title, const QString& aboutText, const QString& siteUrl, QWidget* parent = nullptr);
};

}  // namespace vexlo
