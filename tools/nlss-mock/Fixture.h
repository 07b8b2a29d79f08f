#pragma once
// The mock service's answers: a text table of result lines, service messages
// and message ids, and the reply it builds for a request.
#include <map>
#include <string>
#include <vector>

namespace nlssmock {

struct Fixture {
    std::vector<std::string> searchLines;                     // "res=..." and message lines, as sent
    std::map<std::string, std::vector<std::string>> ids;      // result id -> message ids ("" = empty record)

    // One entry a line; "\t" and "\xNN" escapes are decoded:
    //   res=ID\tSUBJECT\tSIZE\tFOUND\tTOTAL\tSECONDS\tGROUP\tPOSTER\tEXTRA
    //   msg=TEXT                        a service message line (sent without "msg=")
    //   ids=ID\tMSGID\tMSGID...         message ids of a result; "-" for an empty record
    // Lines starting with "#" and empty lines are skipped.
    static bool load(const std::string& path, Fixture& out);

    // The reply text for a request text (CR-separated lines), or empty for an unknown request.
    std::string answer(const std::string& request) const;
};

}  // namespace nlssmock
