#include "app/ControlCommand.h"

#include "base/Strings.h"

namespace vexlo {

std::optional<ControlCommand> parseControlPayload(std::string_view payload) {
    // The payload must be exactly five bytes with a zero last: "PAUS" without the zero, or
    // "PAUSE\0", is rejected.
    if (payload.size() != 5 || payload[4] != '\0') return std::nullopt;
    // Upper-casing makes "paus\0" match PAUS.
    const std::string cmd = toUpper(payload.substr(0, 4));
    static const struct { const char* name; ControlCommand c; } table[] = {
        {"MINF", ControlCommand::Minf}, {"DISC", ControlCommand::Disc}, {"CONN", ControlCommand::Conn},
        {"PAUS", ControlCommand::Paus}, {"UNPA", ControlCommand::Unpa}, {"SCHE", ControlCommand::Sche},
        {"UNSC", ControlCommand::Unsc}, {"SHUT", ControlCommand::Shut}, {"UNSH", ControlCommand::Unsh},
    };
    for (const auto& e : table)
        if (cmd == e.name) return e.c;
    return std::nullopt;
}

const char* controlLogLine(ControlCommand c) {
    switch (c) {
        case ControlCommand::Minf: return "MIRC Info command received";
        case ControlCommand::Disc: return "MIRC disconnect command received";
        case ControlCommand::Conn: return "MIRC connect command received";
        case ControlCommand::Paus: return "MIRC pause command received";
        case ControlCommand::Unpa: return "MIRC unpause command received";
        case ControlCommand::Sche: return "MIRC schedule command received";
        case ControlCommand::Unsc: return "MIRC unschedule command received";
        case ControlCommand::Shut: return "MIRC shutdown command received";
        case ControlCommand::Unsh: return "MIRC dont shutdown command received";
    }
    // Reached only for a value outside the nine enumerators, all of which the switch handles.
    return "";
}

std::string controlPayload(std::string_view command) {
    std::string p(command);
    // The zero byte is stored inside the string, so the size is the command length plus one.
    p.push_back('\0');
    return p;
}

}  // namespace vexlo
