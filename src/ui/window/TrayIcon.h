#pragma once
// The tray icon: the 18 speed pictures (0 idle, 1..17 rising speed), the
// hint, the menu "tray_popup" (Connect, Pause, Scheduler, Limit, Show Vexlo,
// Exit) and the "Download complete" message.
#include <QSystemTrayIcon>
#include <functional>

class QMenu;
class QAction;

namespace vexlo {

// The picture of a speed index (0..17), drawn once and kept.
QIcon traySpeedIcon(int index);

class TrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> connected, paused, scheduler;
        std::function<void()> toggleConnect, togglePause, toggleScheduler;
        std::function<int()> limitLevel;
        std::function<void(int level)> chooseLevel;
        std::function<void()> showWindow, exit;
    };
    TrayIcon(Hooks hooks, QObject* parent = nullptr);
    ~TrayIcon() override;

    QMenu* menu() const { return menu_; }
    void setSpeedIndex(int index);
    int speedIndex() const { return index_; }
    // Sets the check marks from the buttons (the menu's opening step).
    void prepareMenu();

private:
    Hooks hooks_;
    QMenu* menu_ = nullptr;
    QMenu* limit_ = nullptr;
    QAction *connect_ = nullptr, *pause_ = nullptr, *scheduler_ = nullptr;
    int index_ = -1;
};

// The level of a speed menu item (0 "No limit", 1 "90%" .. 9 "10%") and back.
int levelOfSpeedItem(int item);
int speedItemOfLevel(int level);

}  // namespace vexlo
