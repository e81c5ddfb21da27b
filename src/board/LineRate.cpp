// The line's rate through the kernel's own terminal structure, which holds the rate as a number
// for every rate; the C library's termios (which holds only the standard rates' codes) is not
// included beside it, as the two define the same names.
#include "LineRate.h"

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

int LineRateOf(int masterFd) {
#if defined(__linux__)
    termios2 settings{};
    if (masterFd < 0 || ::ioctl(masterFd, TCGETS2, &settings) != 0) {
        return 0;
    }
    return static_cast<int>(settings.c_ospeed);
#else
    (void)masterFd;
    return 0;
#endif
}
