#pragma once
// Receives each decoded file that goes on to the PAR2 stage, as the nine texts
// of a PAR2 job: path + 16 raw MD5 bytes, collection Id, collection complete
// ("1"/"0"), check mode "0", unrar choice ("1"/"0"), collection name, password,
// unrar folder, archive deletion ("0"/"1"/"2"). Called on the main thread.
#include <array>
#include <string>

namespace vexlo {

using Par2JobTexts = std::array<std::string, 9>;

class DecodedFileReceiver {
public:
    virtual ~DecodedFileReceiver() = default;
    virtual void decodedFile(const Par2JobTexts& job) = 0;
};

}  // namespace vexlo
