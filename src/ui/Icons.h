#pragma once
// The window's pictures: freedesktop theme icons with our own SVG pictures
// (resource :/vexlo/icons) where the theme has none. One table maps each
// picture to its theme name, its fallback and the image-list index the
// status bar uses.
#include <QIcon>

namespace vexlo {

enum class IconId {
    Connect, Pause, Import, DownloadFolder, Cleanup, Search, Scheduler, Shutdown, Setup,
    Homepage, Forum, Notes, About, Version, ConnectionsHidden, ConnectionsShown, Program, Count
};

QIcon vexloIcon(IconId id);
// A picture by image-list index (5: connection list hidden, 6: shown); null when unknown.
QIcon imageListIcon(int index);
// The resource path of a picture's own SVG.
QString iconResource(IconId id);

}  // namespace vexlo
