#pragma once
// The notes window: free text kept in misc/notes.vex. OK saves and closes,
// Cancel closes; geometry, font and word wrap come from and go back to the
// "Notes form" settings. Modal: the main window is disabled while it is open.
#include <QDialog>
#include <filesystem>

class QPlainTextEdit;

namespace vexlo {

struct TTextWindowSettings;

class NotesWindow : public QDialog {
    Q_OBJECT
public:
    NotesWindow(TTextWindowSettings& settings, std::filesystem::path file, const QString& title, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return edit_; }
    // Writes the text to the notes file (a failure loses the edit silently) and closes.
    void saveAndClose();

protected:
    void done(int r) override;

private:
    TTextWindowSettings& s_;
    std::filesystem::path file_;
    QPlainTextEdit* edit_ = nullptr;
    QColor color_;
};

}  // namespace vexlo
