// Entry point: the GUI, or the headless front-end with --headless.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vexlo 0.1.0\n");
            return 0;
        }
    }
    std::fprintf(stderr, "vexlo: the application shell is not built yet; see README.md\n");
    return 1;
}
