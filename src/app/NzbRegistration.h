#pragma once
// Registration of ".nzb" files (MIME type application/x-nzb) with this program in the
// user's XDG folders: a desktop entry with the program's icon, the MIME package, and the
// default-application entry.
#include <filesystem>
#include <string>

namespace vexlo {

class NzbRegistration {
public:
    // dataHome: $XDG_DATA_HOME (~/.local/share); configHome: $XDG_CONFIG_HOME (~/.config).
    NzbRegistration(std::filesystem::path dataHome, std::filesystem::path configHome, std::string programPath);

    static NzbRegistration forCurrentUser(const std::string& programPath);

    // The desktop entry text for the paused or normal double-click action.
    std::string desktopEntry(bool paused) const;
    // True when all pieces are in place with this program and this action.
    bool isComplete(bool paused) const;
    // Registers when asked and not complete; unregisters when not asked and complete.
    void apply(bool registerIt, bool paused) const;

    std::filesystem::path desktopFile() const;
    std::filesystem::path mimeFile() const;
    std::filesystem::path mimeAppsFile() const;
    // The program's icon in the user's hicolor theme (the desktop entry's Icon=vexlo).
    std::filesystem::path iconFile() const;

private:
    void write(bool paused) const;
    void remove() const;
    std::filesystem::path dataHome_, configHome_;
    std::string program_;
};

}  // namespace vexlo
