#pragma once
// "vexlo_status.xml": the state published every second, and the connect command read back.
#include <filesystem>
#include <optional>
#include <string>

#include "app/StatusPanels.h"

namespace vexlo {

class StatusFile {
public:
    static constexpr const char* kFileName = "vexlo_status.xml";

    explicit StatusFile(std::filesystem::path dataFolder) : path_(std::move(dataFolder) / kFileName) {}

    const std::filesystem::path& path() const { return path_; }

    // The whole document for the given panels and connection state.
    static std::string build(const StatusPanels& panels, bool connected);
    // The value between the first "<connect>" and the next "</connect>": true, false, or nothing.
    static std::optional<bool> parseConnect(const std::string& text);

    // Reads the command from the current file (nothing when missing, empty or unreadable).
    std::optional<bool> readCommand() const;
    // Replaces the file; failures are ignored (false returned).
    bool write(const StatusPanels& panels, bool connected) const;
    void remove() const;

private:
    std::filesystem::path path_;
};

}  // namespace vexlo
