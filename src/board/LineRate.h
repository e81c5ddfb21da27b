// The rate a pseudo-terminal's line is set to, as whoever holds its other end set it (a
// serial-over-network server applies the rate its client asks for): read from the master side,
// which sees the terminal's settings.
#pragma once

// The line's output rate in baud, whatever the rate (a standard one or any other); 0 when it
// cannot be read or the line is set to 0 baud (hung up).
int LineRateOf(int masterFd);
