// The lines of `tarnwik-cli --list-ports`: each port by the name --port takes, a tab, and what
// it reaches: the device behind a COMn, with the friendly name the system gives the port where
// it has one, or a device's label.
#pragma once

#include <string>

#include "PortList.h"

// What follows the tab: "/dev/ttyS0" for a COMn of the table, "\\.\COM5 - USB Serial Port
// (COM5)" for a machine's COM port (its device alone when the system has no name for it, and
// the device its TARNWIK_COMn names when that is set), else the device's label
// ("ttyUSB0 – FT232R USB UART").
std::string PortListText(const PortChoice& choice);
