#pragma once
// Obfuscated posts carry random file names while their PAR2 set knows the real ones:
// a file whose size and MD5 of its first 16 KiB match a file description is that file.
#include <string>

#include "codec/par2/Par2.h"

namespace vexlo {

// The name the set describes the file at path by, or empty when none matches or the
// file already has it. A .par2 file (first packet header) is never a described file.
std::string describedName(const TPar2& set, const std::string& path);

}  // namespace vexlo
