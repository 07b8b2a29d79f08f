#pragma once
// Raised by a TNntpCli operation called in the wrong state.
#include <stdexcept>
#include <string>

namespace vexlo {

class NntpException : public std::runtime_error {
public:
    explicit NntpException(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace vexlo
