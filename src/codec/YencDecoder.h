#pragma once
// yEnc article decoder: one article in memory to decoded bytes, the keyword
// line values and the CRC-32 of the output.
#include <cstddef>
#include <string>
#include <string_view>

#include "codec/Md5.h"
#include "codec/Yencres.h"

namespace vexlo {

// Data-run kernels; Auto picks the widest one the CPU runs. All give the same bytes.
enum class YencKernel { Auto, Scalar, Sse2, Avx2, Avx512 };

bool yencKernelAvailable(YencKernel k);
const char* yencKernelName(YencKernel k);

// Decodes article into out (which the caller has emptied), fills res and, when
// feedMd5 is set, adds the output to md5. Never fails on content.
void DecodeYencPart(std::string_view article, std::string& out, bool feedMd5, Yencres& res, Md5& md5,
                    YencKernel kernel = YencKernel::Auto);

// Bytes the output buffer of the pointer form needs for an article of n bytes
// (the decoded bytes never outnumber the article's; vector stores run ahead).
constexpr std::size_t yencOutputRoom(std::size_t n) { return n + 64; }

// The same into a caller's buffer of yencOutputRoom(article.size()) bytes, which
// need not be cleared; returns the count of decoded bytes.
std::size_t DecodeYencPart(std::string_view article, char* out, bool feedMd5, Yencres& res, Md5& md5,
                           YencKernel kernel = YencKernel::Auto);

// Normalised CRC text: up to the first blank, left-padded with "0" to 8, upper-cased; empty stays empty.
std::string normaliseCrc(std::string_view value);

}  // namespace vexlo
