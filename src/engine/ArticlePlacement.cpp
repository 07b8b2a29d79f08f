/*
 * Decodes one yEnc article into a shared buffer and hands it to ArrivalFiles. headerAsDetected
 * first reads the file size and name from the =ybegin line. After decoding, the CRC, name and size
 * must agree with that header, and the part range must match the decoded byte count, before
 * files.place receives the bytes with their file offset.
 */
#include "engine/ArticlePlacement.h"

#include <filesystem>

#include "base/Strings.h"
#include "codec/Md5.h"
#include "codec/YencDecoder.h"
#include "engine/WorkerTask.h"
#include "postproc/ArrivalFiles.h"

namespace vexlo {

namespace {

// Size and name of the first line as the decoder thread's encoding detection reads them.
bool headerAsDetected(std::string_view body, std::int64_t& size, std::string& name) {
    const std::string_view line = body.substr(0, body.find_first_of("\r\n"));
    if (!startsWith(line, "=ybegin ")) return false;
    const std::string lower = toLower(line);
    const std::size_t s = lower.find("size=");
    const std::size_t n = lower.find("name=");
    if (s == std::string::npos || n == std::string::npos) return false;
    const std::string_view value = line.substr(s + 5);
    // The size is the text after "size=" up to the next space and must be positive.
    if (!parseInt64(value.substr(0, value.find(' ')), size) || size <= 0) return false;
    // The name is everything after "name=" to the end of the line, spaces included.
    name = std::string(line.substr(n + 5));
    return true;
}

}  // namespace

bool placeArticle(ArrivalFiles& files, const WorkerTask& task, std::string_view body, std::string& buffer) {
    ArrivalFiles::Article a;
    if (!headerAsDetected(body, a.fileSize, a.detectedName)) return false;
    // The buffer grows when too small and never shrinks, so one buffer can serve repeated calls.
    if (buffer.size() < yencOutputRoom(body.size())) buffer.resize(yencOutputRoom(body.size()));
    Yencres res;
    Md5 unused;
    const std::size_t count = DecodeYencPart(body, buffer.data(), false, res, unused);
    // A part CRC is preferred over the whole-file CRC when present.
    const std::string& expected = res.pcrc32.empty() ? res.crc32 : res.pcrc32;
    std::int64_t size = 0, begin = 0, end = 0;
    if (expected != res.calccrc || res.name.empty() || !parseInt64(res.size, size) || size != a.fileSize) return false;
    const auto n = static_cast<std::int64_t>(count);
    if (parseInt64(res.begin, begin) && parseInt64(res.end, end)) {
        // The range is one-based and inclusive. For example, begin=384001 and end=768000 with
        // 384000 decoded bytes gives offset 384000.
        if (begin < 1 || end - begin + 1 != n) return false;
        a.offset = begin - 1;
    } else if (res.begin.empty() && task.total == 1 && n == size) {
        a.offset = 0;
    } else {
        return false;
    }
    a.folder = std::filesystem::path(task.tempFolder) / task.id;
    a.id = task.id;
    a.segment = task.segment;
    a.headerName = res.name;
    // a.bytes points into buffer, so buffer must stay unchanged until place returns.
    a.bytes = std::string_view(buffer.data(), count);
    return files.place(a);
}

}  // namespace vexlo
