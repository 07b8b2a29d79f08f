#include "codec/YencAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
namespace vexlo::yenc {

namespace {

constexpr CompactTables makeTables() {
    CompactTables t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (m & (1u << b)) {
                t.first[m][k] = static_cast<std::uint8_t>(b);
                t.second[m][8 + k] = static_cast<std::uint8_t>(b + 8);
                ++k;
            }
    }
    return t;
}

}  // namespace

constinit const CompactTables kCompactTables = makeTables();

}  // namespace vexlo::yenc
#endif
