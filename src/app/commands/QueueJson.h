#pragma once
// The queue as JSON for scripts: collections, their files, status, bytes and segment counts.
#include <string>

namespace vexlo {

class Queue;

std::string queueToJson(const Queue& queue);
// A JSON string literal for arbitrary bytes (invalid UTF-8 bytes become U+FFFD).
std::string jsonString(const std::string& s);

}  // namespace vexlo
