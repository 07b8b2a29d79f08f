// Entry point.
#include "app/HeadlessMain.h"

int main(int argc, char** argv) { return vexlo::runProgram(argc, argv); }
