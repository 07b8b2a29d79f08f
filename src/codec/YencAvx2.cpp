/*
 * Builds the pack table once, on the first call, and keeps it for the life of the program.
 */
#include "codec/YencAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <memory>

namespace vexlo::yenc {

const PackTable& packTable() {
    static const std::unique_ptr<PackTable> table = [] {
        auto t = std::make_unique<PackTable>();  // aligned new
        // Row m lists the indices of m's set bits in order, then zeros. For example, m = 0b101
        // gives 0 and 2, followed by fourteen zeros.
        for (unsigned m = 0; m < 65536; ++m) {
            unsigned k = 0;
            for (unsigned b = 0; b < 16; ++b)
                if (m & (1u << b)) t->ctrl[m][k++] = static_cast<std::uint8_t>(b);
            while (k < 16) t->ctrl[m][k++] = 0;
        }
        return t;
    }();
    return *table;
}

}  // namespace vexlo::yenc
#endif
