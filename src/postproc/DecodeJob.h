#pragma once
// One decoder job as AddtoDecoderthread hands it over.
#include <chrono>
#include <string>

namespace vexlo {

struct DecodeJob {
    std::string inputFolder;   // the file's temp folder with its part files
    std::string outputFolder;  // the collection's download folder
    int partCount = 0;         // N: part files part.1 .. part.N
    std::string subject;
    std::string id;            // the file's Id
    // After a failed attempt: how many in a row, and not to be tried again before.
    int failures = 0;
    std::chrono::steady_clock::time_point notBefore{};
};

}  // namespace vexlo
