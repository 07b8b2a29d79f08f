#pragma once
// The small stay-on-top prompt centred on the main window: close and delete
// confirmations, the unrar password, the name and folders of a queue entry
// made from a search result, and the 15-second shutdown and sleep countdowns.
// Each mode shows its own controls at its own fixed size; the main window is
// disabled while it waits (downloads and timers go on).
#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vexlo {

struct TOptions;


class NameHistory;

class PromptDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Close, Delete, ShutdownCountdown, SleepCountdown, Password, Name };

    // What the name prompt starts from and gives back.
    struct NameRequest {
        QString name;
        QString downloadBase;
        bool explicitUnrar = false;   // UnrarToDifferentDir: an unrar folder of its own
        bool addNameToUnrar = false;  // CreateDirNZBName
        bool addNameToDownload = false;  // BasedOnNZBName
        QString unrarBase;
        bool releaseNameDefault = false;  // RlsNameDefault
    };

    PromptDialog(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    // ---- Confirmations ----
    // "Do not show this dialog again" is ticked.
    bool dontShowAgain() const;
    // ---- Countdowns ----
    int secondsLeft() const { return seconds_; }
    QPushButton* abortButton() const { return abort_; }
    // One second passed (the countdown timer's tick; tests call it as their clock).
    void tick();
    // Runs the countdown on a timer of this interval (1000 ms normally).
    void startCountdown(int intervalMs = 1000);
    // ---- Password ----
    QLineEdit* passwordEdit() const { return edit_; }
    // ---- Name ----
    void setNameRequest(const NameRequest& request, NameHistory& history);
    QComboBox* nameBox() const { return nameBox_; }
    QString downloadFolder() const { return downloadFolder_; }
    QString unrarFolder() const { return unrarFolder_; }
    QCheckBox* addNameToDownload() const { return addDownload_; }
    QCheckBox* addNameToUnrar() const { return addUnrar_; }
    // The folder choosers (replaceable in tests): start folder in, choice out.
    std::function<bool(QString& folder)> chooseFolder;
    void chooseDownloadFolder();
    void chooseUnrarFolder();
    // "Previous names": a history name goes into the name box.
    void pickPreviousName(const QString& name);
    // Adds the accepted name to the history (run on OK).
    void accept() override;

    // ---- The six questions ----
    // True for OK; showAgain becomes false when the box was ticked.
    static bool askClose(QWidget* parent, bool& showAgain);
    static bool askDelete(QWidget* parent, bool& showAgain);
    // True when the countdown was aborted.
    static bool shutdownCountdown(QWidget* parent, bool sleep);
    // True for OK; password holds the edit's text.
    static bool askPassword(QWidget* parent, QString& password);
    // True for OK; the request's name and the two folders come back.
    static bool askName(QWidget* parent, const NameRequest& request, QString& name, QString& downloadFolder,
                        QString& unrarFolder);
    // askName with the folder settings of the options; the three texts are changed on OK.
    static bool askNameWith(QWidget* parent, const TOptions& o, std::string& name, std::string& downloadFolder,
                            std::string& unrarFolder);

private:
    void buildConfirmation(const QString& caption, const QString& text);
    void buildCountdown(const QString& caption, const QString& text);
    void buildPassword();
    void buildName();
    void updateFolders();
    void placeOnParent();

    Mode mode_;
    QCheckBox* dontShow_ = nullptr;
    QPushButton* abort_ = nullptr;
    QTimer countdown_;
    int seconds_ = 15;
    QLineEdit* edit_ = nullptr;
    QComboBox* nameBox_ = nullptr;
    QToolButton* previous_ = nullptr;
    QLabel* downloadLabel_ = nullptr;
    QLabel* unrarLabel_ = nullptr;
    QCheckBox* addDownload_ = nullptr;
    QCheckBox* addUnrar_ = nullptr;
    NameHistory* history_ = nullptr;
    QString downloadBase_, unrarBase_, downloadFolder_, unrarFolder_;
    bool explicitUnrar_ = false;
};

}  // namespace vexlo
