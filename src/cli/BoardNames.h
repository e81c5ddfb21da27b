// Names in a run over several boards: which listed ports a --port pattern picks, which ports
// --all-ports takes, and the results file of each board, named from its port so that nothing a
// port's name holds can point the file elsewhere.
#pragma once

#include <string>
#include <vector>

#include "PortList.h"

// Whether a --port value is a glob pattern over the listed ports' names (it holds *, ? or [)
// rather than a port's name; a network port's name is never one.
bool IsPortPattern(const std::string& text);

// Whether a glob pattern picks a listed port: it is matched against the name to open, that
// name's last part (usb-FTDI_FT232R_USB_UART_A1-if00-port0 of a /dev/serial/by-id link), the
// system's name of the device (ttyUSB0) and the device itself.
bool PortMatches(const std::string& pattern, const PortChoice& port);

// The name of a port as a file name's part: the last part of a device path (ttyUSB0, COM12),
// host and port number of a network port (127.0.0.1-3001); every character but letters,
// digits, '-', '_' and '.' becomes '_', and a leading '.' too, so the part can hold no path
// separator, no "..", and name no hidden file.
std::string PortFilePart(const std::string& portName);

// "Verify-PART.dat" for a board's port, made unique against the names already taken (a second
// "Verify-ttyUSB0.dat" becomes "Verify-ttyUSB0-2.dat"); the name is added to taken.
std::string BoardResultsFile(const std::string& portName, std::vector<std::string>& taken);
