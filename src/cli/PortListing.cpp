// The lines of --list-ports.
#include "PortListing.h"

std::string PortListText(const PortChoice& choice) {
    if (choice.kernelName.empty()) {
        return choice.device;
    }
    if (choice.kernelName == choice.portName) {
        // A COM port of the machine's own (Windows): the device it opens, and what the system
        // calls the port, unless a TARNWIK_COMn sends the name elsewhere. Plain ASCII between
        // the two: a console shows its own code page, not always UTF-8.
        const bool own = choice.device == "\\\\.\\" + choice.portName;
        return own && !choice.description.empty() ? choice.device + " - " + choice.description
                                                  : choice.device;
    }
    return choice.Label();
}
