/*
 * Holds the program's icon as SVG text; NzbRegistration writes it and compares it exactly.
 */
#include "app/ProgramIcon.h"

namespace vexlo {

const char* const kProgramIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\"><rect x=\"1\" y=\"1\" width=\"22\" height=\"22\" rx=\"5\" fill=\"#1e5aa8\"/><path d=\"M5 6l7 13 7-13\" stroke=\"#fff\" stroke-width=\"3\" fill=\"none\" stroke-linejoin=\"round\"/><path d=\"M9 6h6\" stroke=\"#9fd3ff\" stroke-width=\"2\"/></svg>";

}  // namespace vexlo
