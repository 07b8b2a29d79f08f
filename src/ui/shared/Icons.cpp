/*
 * Resolves each IconId to a QIcon: the freedesktop theme icon by name, else a bundled SVG
 * resource, or for the program icon a multi-size icon rasterised from embedded SVG data. One table
 * row per id carries its theme name, resource file and optional image-list index, and every lookup
 * indexes or scans that table.
 */
#include "ui/shared/Icons.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <array>

#include "app/ProgramIcon.h"

// Q_INIT_RESOURCE has to be called outside any namespace, hence this global wrapper.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace vexlo {

namespace {

struct IconRow {
    IconId id;
    const char* themeName;
    const char* file;
    int imageIndex;  // -1: not addressed by index
};

// Rows are looked up by casting the IconId to an index, so their order must match the enum's.
constexpr std::array<IconRow, static_cast<int>(IconId::Count)> kIcons{{
    {IconId::Connect, "network-transmit-receive", "connect", -1},
    {IconId::Pause, "media-playback-pause", "pause", -1},
    {IconId::Import, "document-open", "import", -1},
    {IconId::DownloadFolder, "folder-download", "folder", -1},
    {IconId::Cleanup, "edit-clear", "cleanup", -1},
    {IconId::Search, "edit-find", "search", -1},
    {IconId::Scheduler, "appointment-new", "scheduler", -1},
    {IconId::Shutdown, "system-shutdown", "shutdown", -1},
    {IconId::Setup, "preferences-system", "setup", -1},
    {IconId::Homepage, "go-home", "home", -1},
    {IconId::Forum, "internet-group-chat", "forum", -1},
    {IconId::Notes, "accessories-text-editor", "notes", -1},
    {IconId::About, "help-about", "about", -1},
    {IconId::Version, "software-update-available", "version", -1},
    {IconId::ConnectionsHidden, "go-up", "list-hidden", 5},
    {IconId::ConnectionsShown, "go-down", "list-shown", 6},
    {IconId::Program, "vexlo", nullptr, -1},  // drawn from kProgramIconSvg
    {IconId::Par2NotEnough, "dialog-error", "par2-notenough", -1},
    {IconId::Par2Repairable, "dialog-warning", "par2-repairable", -1},
    {IconId::Par2Complete, "emblem-default", "par2-complete", -1},
    {IconId::Par2Repairing, "system-run", "par2-repairing", -1},
    {IconId::Par2RepairFailed, "process-stop", "par2-repairfailed", -1},
    {IconId::UnrarPending, "appointment-soon", "unrar-pending", -1},
    {IconId::UnrarRunning, "package-x-generic", "unrar-running", -1},
    {IconId::UnrarDone, "folder", "unrar-done", -1},
    {IconId::UnrarFailed, "edit-delete", "unrar-failed", -1},
    {IconId::Nfo, "text-x-generic", "nfo", -1},
}};

}  // namespace

// Rows with no file, such as Program, give an empty path; others map, e.g. Pause to
// :/vexlo/icons/pause.svg.
QString iconResource(IconId id) {
    const char* file = kIcons[static_cast<std::size_t>(id)].file;
    return file ? QStringLiteral(":/vexlo/icons/%1.svg").arg(QLatin1String(file)) : QString();
}

namespace {
QIcon programIcon() {
    QIcon icon;
    // A fresh buffer and reader are made for each size, because reading consumes the device; sizes
    // that fail to decode are skipped.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QBuffer svg;
        svg.setData(QByteArray(kProgramIconSvg));
        svg.open(QIODevice::ReadOnly);
        QImageReader reader(&svg, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage img = reader.read();
        if (!img.isNull()) icon.addPixmap(QPixmap::fromImage(img));
    }
    return icon;
}
}  // namespace

QIcon vexloIcon(IconId id) {
    // A function-local static, so the resources are registered once, on the first lookup.
    static const bool init = (initIconResources(), true);
    (void)init;
    const IconRow& row = kIcons[static_cast<std::size_t>(id)];
    if (id == IconId::Program) {
        // Built once on the first request and reused by later calls.
        static const QIcon program = programIcon();
        return QIcon::fromTheme(QLatin1String(row.themeName), program);
    }
    return QIcon::fromTheme(QLatin1String(row.themeName), QIcon(iconResource(id)));
}

QIcon imageListIcon(int index) {
    // Linear scan in which the first row with the index wins, e.g. 6 gives ConnectionsShown.
    for (const IconRow& row : kIcons)
        if (row.imageIndex == index) return vexloIcon(row.id);
    return {};
}

}  // namespace vexlo
