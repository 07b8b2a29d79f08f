#pragma once
// Subject key -> one search result row (the XPAT list and the NL SS list each have one).
#include <cstdint>

#include "base/AVLtree.h"
#include "queue/ExternalResultRow.h"

namespace vexlo {

class TExtrnlist : public TUIntKeyAVLtree<ExternalResultRow*> {
public:
    TExtrnlist() : TUIntKeyAVLtree("TExtrnlist") {}
    // Registers row under key; false (nothing changed) when the key is present.
    bool addRow(std::uint32_t key, ExternalResultRow* row) {
        Node* n = add(key);
        if (!n) return false;
        n->payload = row;
        return true;
    }
    // The row under key, or nullptr.
    ExternalResultRow* row(std::uint32_t key) const {
        Node* n = find(key);
        return n ? n->payload : nullptr;
    }
};

}  // namespace vexlo
