#pragma once
// The headless log view: each drained line goes to standard error.
#include <cstdio>

#include "base/Log.h"

namespace vexlo {

class StderrLogView : public LogView {
public:
    int lineCount() const override { return 0; }
    void removeOldest() override {}
    void appendLine(const std::string& text, std::uint8_t level) override {
        std::fprintf(stderr, "%s%s\n", level == LogError ? "E " : level == LogHighlight ? "* " : "  ", text.c_str());
    }
};

}  // namespace vexlo
