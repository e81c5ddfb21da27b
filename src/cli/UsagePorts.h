// What tarnwik-cli's usage says of the ports on each platform (what COMn opens, the names of
// devices and network ports), and which arguments ask for the usage there ("/?" on Windows, as
// its programs take it). Every function takes the platform, so each text is checked anywhere.
#pragma once

#include <string>

#include "PortNames.h"

// The usage's last lines: what COMn opens, how a device is named, the network ports.
std::string PortsUsage(PortPlatform platform = THIS_PLATFORM);

// Whether the argument asks for the usage on standard output: --help and -h, and on Windows /?.
bool AsksForUsage(const std::string& argument, PortPlatform platform = THIS_PLATFORM);
