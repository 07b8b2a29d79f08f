#pragma once
// The 427-byte information block that chat-client scripts read from shared memory "vexlomircinfo".
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/StatusPanels.h"
#include "base/DateTime.h"

namespace vexlo {

struct MircInfo {
    TDateTime requestTime = 0;
    std::string version;
    bool connected = false, paused = false, scheduler = false, shutdown = false;
    StatusPanels panels;
    std::string lastCollection;  // left empty when nothing remains to download
};

class MircInfoBlock {
public:
    static constexpr std::size_t kSize = 427;
    static constexpr const char* kName = "/vexlomircinfo";

    MircInfoBlock() = default;
    ~MircInfoBlock();
    MircInfoBlock(const MircInfoBlock&) = delete;
    MircInfoBlock& operator=(const MircInfoBlock&) = delete;

    // Creates (or opens) and maps the block; false with errorText() on failure.
    bool create(const std::string& name = kName);
    void close();
    bool isOpen() const { return data_ != nullptr; }
    const std::string& errorText() const { return error_; }

    void fill(const MircInfo& info);
    // Writes the layout into any 427-byte buffer.
    static void encode(const MircInfo& info, std::uint8_t* block);

private:
    std::uint8_t* data_ = nullptr;
    std::string name_;
    bool owner_ = false;
    std::string error_;
};

}  // namespace vexlo
