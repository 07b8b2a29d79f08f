#pragma once
// The four-letter control commands (MINF, DISC, CONN, PAUS, UNPA, SCHE, UNSC, SHUT, UNSH).
#include <optional>
#include <string>
#include <string_view>

namespace vexlo {

enum class ControlCommand { Minf, Disc, Conn, Paus, Unpa, Sche, Unsc, Shut, Unsh };

constexpr int kControlAccepted = 1337;
constexpr int kControlRejected = -1;

// The payload must be exactly four letters and a terminating zero; case is ignored.
std::optional<ControlCommand> parseControlPayload(std::string_view payload);
// The detail line each command logs.
const char* controlLogLine(ControlCommand c);
// The payload a client sends for a command text ("PAUS" -> "PAUS\0").
std::string controlPayload(std::string_view command);

}  // namespace vexlo
