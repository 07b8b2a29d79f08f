#pragma once
// The program's icon as SVG text: the window and the tray draw it, the NZB
// registration installs it into the user's icon theme as "vexlo".
namespace vexlo {

extern const char* const kProgramIconSvg;

}  // namespace vexlo
