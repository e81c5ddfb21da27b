#include "InfoCommand.h"

#include <cstdio>

// Placeholder until the buffer unit lands.
int RunInfoCommand(const char*) {
    std::fprintf(stderr, "info: not built yet\n");
    return 1;
}
