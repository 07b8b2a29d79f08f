#pragma once
// Writes the NZB 1.0 document that lists every served article.
#include <string>

#include "ArticleStore.h"
#include "NservOptions.h"

namespace vexlo::nserv {

class NzbWriter {
public:
    // Writes path (through path + ".tmp" and a rename); false with a reason on failure.
    static bool write(const std::string& path, const ArticleStore& store, const NservOptions& opt, std::string& error);
    static std::string xmlEscape(const std::string& s);
};

}  // namespace vexlo::nserv
