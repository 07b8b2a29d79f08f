// XPAT: overview lines merged into result rows (under a small memory limit),
// LIST lines and the group list file "allgroups.vex". The first byte picks which.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/Strings.h"
#include "config/Options.h"
#include "engine/SearchLists.h"
#include "queue/Queue.h"
#include "search/server/GroupList.h"
#include "search/server/XpatResults.h"

using namespace vexlo;

// The first byte modulo 3 picks overview merging, LIST lines or the group list file; the rest is
// split on newlines once and used by each path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text = fuzz::asText(data + 1, size - 1);
    std::vector<std::string> lines = split(text, '\n');
    switch (data[0] % 3) {
        case 0: {
            Queue queue;
            TOptions options;
            // A tiny limit makes merging fuzzed overview lines hit the limit, which the
            // memoryBytes check below then tests.
            options.XPATMemoryLimit = 8;
            XpatResults results(queue, options);
            SearchLists lists;
            lists.addResults(lines, "alt.binaries.test");
            while (lists.resultCount() > 0) results.merge(lists, 45000.0);
            FUZZ_CHECK(results.memoryBytes() <= results.memoryLimit(), std::to_string(results.memoryBytes()));
            for (const auto& r : results.rows()) {
                // A row never holds more parts than its announced total, and PresentCount counts
                // exactly the parts it holds.
                FUZZ_CHECK(r->Parts.size() <= r->PartTotal, r->Subject);
                FUZZ_CHECK(r->PresentCount == static_cast<int>(r->Parts.size()), r->Subject);
            }
            results.sortBy(XpatResults::SizeColumn);
            // The filter is the first line cut to 40 characters; substr on a shorter line keeps
            // the whole line.
            results.setFilter(lines.empty() ? std::string() : lines.front().substr(0, 40), true);
            break;
        }
        case 1: {
            GroupList groups;
            // Each line is first parsed alone and its row dropped, then the whole list fills the
            // table, so both readers see every line.
            for (const std::string& l : lines) groupRowFromListLine(l);
            groups.fill(lines);
            groups.setFilter("test");
            groups.sortBy(GroupList::CountColumn);
            break;
        }
        default: {
            const auto file = fuzz::scratchDir() / "allgroups.vex";
            fuzz::writeFile(file, text);
            GroupList groups;
            if (groups.load(file)) {
                const std::size_t n = groups.rows().size();
                // Row 0 is checked only when there are rows, so a save of an empty list still runs
                // with false.
                groups.setChecked(0, n > 0);
                if (groups.save(file)) {
                    GroupList again;
                    // After the round trip only the row count is compared.
                    FUZZ_CHECK(again.load(file) && again.rows().size() == n, "allgroups round trip");
                }
            }
            break;
        }
    }
    fuzz::drainLog();
    return 0;
}
