#pragma once
// One decoder job: the five texts handed over by AddtoDecoderthread.
#include <string>

namespace vexlo {

struct DecodeJob {
    std::string inputFolder;   // the file's temp folder with its part files
    std::string outputFolder;  // the collection's download folder
    std::string partCount;     // N, decimal
    std::string subject;
    std::string id;            // the file's Id
};

}  // namespace vexlo
