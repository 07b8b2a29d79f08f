#pragma once
// The NFO viewer: a read-only text window with web addresses as links.
// Releasing the mouse copies the selection to the clipboard; Esc closes;
// its menu saves the NFO, toggles "Screen center" and word wrap and picks the
// font. Geometry and font go back into the "NFO form" settings on closing.
#include <QWidget>
#include <filesystem>

class QTextBrowser;

namespace vexlo {

struct TTextWindowSettings;

class NfoViewer : public QWidget {
    Q_OBJECT
public:
    // text: the NFO with carriage returns removed; name: the NFO file name (the caption).
    NfoViewer(TTextWindowSettings& settings, std::filesystem::path dataFolder, const QString& name, const QString& text,
              QWidget* parent = nullptr);

    QTextBrowser* view() const { return view_; }
    // The text as HTML with every web address made a link.
    static QString linkedHtml(const QString& text);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void saveAs();

    TTextWindowSettings& s_;
    std::filesystem::path dataFolder_;
    QString text_;
    QTextBrowser* view_ = nullptr;
    QColor color_;
};

}  // namespace vexlo
