#pragma once
// The main window's status bar: panels 0 limit, 1 speed, 2 speed graph,
// 3 queue size, 4 remaining time, 5 transferred bytes, 6 free space, 7 spare
// area, 8 the connection list button; the menus "BW_popup" (speed limit),
// "TRBYTES_popup" (Reset) and "SB_popup" (panels shown).
#include <QStatusBar>
#include <array>
#include <functional>
#include <string>

class QMenu;
class QToolButton;

namespace vexlo {

class PanelLabel;
class SpeedGraphWidget;

class MainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPanels = 9;

    struct Hooks {
        std::function<int()> limitLevel;
        std::function<void(int level)> chooseLevel;
        std::function<void()> cycleQueueMode, cycleTransferredMode, resetTransferred, toggleConnections;
        std::function<void(int panel, bool shown)> panelShown;
    };
    struct Texts {
        std::string limit, speed, queue, eta, transferred, freeSpace;
        bool lowSpace = false;
    };

    explicit MainStatusBar(Hooks hooks, QWidget* parent = nullptr);

    // The widget of a panel (0..8).
    QWidget* panel(int i) const { return panels_[static_cast<std::size_t>(i)]; }
    QString panelText(int i) const;
    SpeedGraphWidget* graph() const { return graph_; }
    QMenu* speedMenu() const { return speedMenu_; }
    QMenu* bytesMenu() const { return bytesMenu_; }
    QMenu* panelsMenu() const { return panelsMenu_; }

    void setTexts(const Texts& t);
    // Panel hints 0..8 (line breaks as "\n").
    void setHint(int panel, const QString& hint);
    // Widths of panels 0, 1, 3, 4, 5, 6 and which of panels 0..6 are shown.
    void applyWidths(const std::array<int, 7>& widths, const std::array<bool, 7>& shown);
    // Panel 8's picture: index 6 while the list is shown, 5 while hidden.
    void setConnectionsShown(bool shown);
    // Checks the limit item of the current level (the speed menu's opening step).
    void prepareSpeedMenu();

private:
    void setLabel(int i, const std::string& text);

    Hooks hooks_;
    std::array<QWidget*, kPanels> panels_{};
    SpeedGraphWidget* graph_ = nullptr;
    QToolButton* connections_ = nullptr;
    QMenu* speedMenu_ = nullptr;
    QMenu* bytesMenu_ = nullptr;
    QMenu* panelsMenu_ = nullptr;
    std::array<bool, 7> shown_{true, true, true, true, true, true, true};
};

}  // namespace vexlo
