#pragma once
// Decode on arrival: a fetched yEnc article whose place in its file is known
// (header size, part begin and end, a good CRC) is decoded by the worker and
// written straight into the file's working file instead of a part file.
#include <string>
#include <string_view>

namespace vexlo {

class ArrivalFiles;
struct WorkerTask;

// True when the article went into its file; false when it needs a part file
// (another encoding, no size or name, no part range, a CRC error, a header that
// disagrees with the file's earlier articles, a write that failed). buffer is
// the caller's decode buffer, kept from article to article.
bool placeArticle(ArrivalFiles& files, const WorkerTask& task, std::string_view body, std::string& buffer);

}  // namespace vexlo
