#pragma once
// The task a worker carries out, handed over by the dispatcher.
#include <cstdint>
#include <string>
#include <vector>

namespace vexlo {

struct WorkerTask {
    enum Kind : std::uint8_t { None, Article, Xpat, GetGroups, Xover };

    Kind kind = None;
    // Article task (the ten strings of the task list, as values).
    std::string messageId;  // without angle brackets
    std::int64_t size = 0;
    std::string name;
    int segment = 0;  // 1-based
    int total = 0;
    std::string downloadFolder;
    std::string id;
    std::string group;
    std::string tempFolder;
    // Search tasks: the strings after the kind word.
    std::vector<std::string> args;

    bool empty() const { return kind == None; }
    void clear() { *this = WorkerTask(); }
    // The kind word of the task list ("MSGID", "XPAT", "GetGroups", "XOVER"; "" for none).
    const char* word() const;
};

}  // namespace vexlo
