// Entry point: the program with its window front-end.
#include "app/FrontEnd.h"
#include "app/HeadlessMain.h"
#include "ui/window/UiFrontEnd.h"

int main(int argc, char** argv) {
    const vexlo::FrontEnd frontEnd = vexlo::uiFrontEnd();
    return vexlo::runProgram(argc, argv, &frontEnd);
}
