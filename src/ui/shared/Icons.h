#pragma once
// The window's pictures: freedesktop theme icons with our own SVG pictures
// (resource :/vexlo/icons) where the theme has none. One table maps each
// picture to its theme name, its fallback and the image-list index the
// status bar uses.
#include <QIcon>

namespace vexlo {

enum class IconId {
    Connect, Pause, Import, DownloadFolder, Cleanup, Search, Scheduler, Shutdown, Setup,
    Homepage, Forum, Notes, About, Version, ConnectionsHidden, ConnectionsShown, Program,
    // PAR2 set statuses 0 to 4 and unrar states 1 to 4.
    Par2NotEnough, Par2Repairable, Par2Complete, Par2Repairing, Par2RepairFailed,
    UnrarPending, UnrarRunning, UnrarDone, UnrarFailed,
    // A search result row with an NFO text.
    Nfo, Count
};

QIcon vexloIcon(IconId id);
// A picture by image-list index (5: connection list hidden, 6: shown); null when unknown.
QIcon imageListIcon(int index);
// The resource path of a picture's own SVG.
QString iconResource(IconId id);

}  // namespace vexlo
