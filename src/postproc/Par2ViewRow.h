#pragma once
// One row of the PAR2 view: a set, one of its protected files, or one of its volumes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexlo {

class TPar2;

enum Par2Phase : std::uint8_t {
    PhaseNone = 0,
    PhaseUnraring = 1,
    PhaseChecking = 2,
    PhaseRepairing = 3,
    PhaseRepairOk = 4,
    PhaseRepairFailed = 5,
};

struct Par2ViewRow {
    enum Kind : std::uint8_t { SetRow, FileRow, VolumeRow };

    Kind kind = SetRow;
    std::string name;
    std::int32_t blocksA = 0, blocksB = 0;
    std::string info;
    std::int64_t size = 0;
    TPar2* set = nullptr;           // set rows: the set
    Par2ViewRow* parent = nullptr;  // file and volume rows: their set row
    std::int32_t unrarState = 0;
    std::string password;
    std::string unrarFolder;
    std::uint8_t progress = 0;
    std::uint8_t phase = PhaseNone;
    // Set rows: set status, complemented (negative) while busy. Files: 1 missing blocks,
    // 2 complete. Volumes: 3.
    std::int32_t status = 0;
    std::vector<std::unique_ptr<Par2ViewRow>> children;

    bool busy() const { return status < 0; }
    // The status with the busy mark removed.
    std::int32_t plainStatus() const { return status < 0 ? ~status : status; }
};

}  // namespace vexlo
