#pragma once
// How the decoder names its output files.
#include <filesystem>
#include <string>
#include <string_view>

#include "postproc/DecoderHost.h"

namespace vexlo {

// A name from an article header or a subject, cleaned to one plain file name
// in the output folder (no separators, never "." or ".."), at most 240 bytes.
std::string outputFileName(std::string_view raw);

// name, then name + "x", "xx", ... until folder holds no file name + suffix.
std::string unusedName(const std::filesystem::path& folder, std::string name, std::string_view suffix = {});

// Upper-cases a broken file's name (Uppercasebrokenfile) or lower-cases a clean
// one's (LowercaseOKfile); applied tells whether either option did.
std::string applyCaseOptions(const std::string& name, bool broken, const DecoderOptions& options, bool& applied);

}  // namespace vexlo
