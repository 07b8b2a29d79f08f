#pragma once
// The message-ids of an NZB file's segments, in file order.
#include <string>
#include <vector>

namespace sink {

// Every <segment ...>id</segment> of the text, without angle brackets.
// Entities (&amp; &lt; &gt; &quot; &apos;) in an id are decoded.
std::vector<std::string> segmentIds(const std::string& nzb);

}  // namespace sink
