#pragma once
// File Id (compared without regard to case) -> the file entry waiting in or
// running through the decoder.
#include <string_view>

#include "base/AVLtree.h"

namespace vexlo {

struct QueueEntry;

class TDecodelist : public TStringKeyAVLtree<QueueEntry*> {
public:
    TDecodelist() : TStringKeyAVLtree("TDecodelist") {}
    // Registers file under id; false when the id is present already.
    bool addFile(std::string_view id, QueueEntry* file) {
        Node* n = add(id);
        if (!n) return false;
        n->payload = file;
        return true;
    }
    QueueEntry* file(std::string_view id) const {
        Node* n = find(id);
        return n ? n->payload : nullptr;
    }
};

}  // namespace vexlo
