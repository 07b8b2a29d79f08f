#pragma once
// The download queue's pictures by image-list index: 0 active collection or
// queued file, 1 paused, 2 downloading, 31 waiting to retry, 25 unrar, 23
// include filter, 24 exclude filter. Theme icons, else small drawn marks.
#include <QIcon>

namespace vexlo {

// Null for an index the queue does not use.
QIcon queueIcon(int index);

}  // namespace vexlo
