#pragma once
// CRC-32 (reflected polynomial 0xEDB88320), folded with carry-less multiply
// (512 or 256 bits wide with VPCLMULQDQ, else 128) where the CPU has it, table-driven otherwise.
#include <cstddef>
#include <cstdint>

namespace vexlo {

// Standard CRC-32 (initial value and final complement all ones). Start with 0
// and pass the previous result to chain several ranges.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t len);

// The bare register update: no initial or final complement.
std::uint32_t Crc32UpdateRaw(std::uint32_t reg, const void* data, std::size_t len);

// Table-only versions, the reference the fast path is checked against.
std::uint32_t Crc32UpdateTable(std::uint32_t crc, const void* data, std::size_t len);

// The ways to compute it; Auto picks the widest the CPU runs. All give the same value.
enum class Crc32Kernel { Auto, Table, Clmul, ClmulAvx, ClmulVl, Vclmul256, Vclmul512 };

bool crc32KernelAvailable(Crc32Kernel k);
// The way that runs for k ("table" when the CPU lacks it).
const char* crc32KernelName(Crc32Kernel k = Crc32Kernel::Auto);
// Crc32Update by the given way (the table when the CPU lacks it), for tests and benchmarks.
std::uint32_t Crc32UpdateWith(Crc32Kernel kernel, std::uint32_t crc, const void* data, std::size_t len);

}  // namespace vexlo
