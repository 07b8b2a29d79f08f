#pragma once
// The window front-end handed to the program entry.
#include "app/FrontEnd.h"

namespace vexlo {

FrontEnd uiFrontEnd();

}  // namespace vexlo
