#pragma once
// After a start: a fetched segment counts as done only when its part file is
// there or its file's journal holds it (decoded on arrival); every other
// fetched segment of a file still downloading is fetched again. So are those of
// a file marked for decoding whose journal does not describe its working file:
// that file leaves the decode index and is decoded once complete again.
#include <string>

namespace vexlo {

class Queue;

// tempDir: where the files' temp folders lie when a file has none yet. Returns
// the number of segments set waiting again.
int requeueUnjournalledSegments(Queue& queue, const std::string& tempDir);

}  // namespace vexlo
