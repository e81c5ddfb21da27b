// Why a port could not be opened, in the user's words, from the system's error number and the
// device: "Permission denied" with the one-line fix (joining the group that owns the device),
// "busy" when another program holds it, and the system's own text otherwise.
#pragma once

#include <string>

// The reason text for a failed open of device at baud with the system error `error` (errno on
// Linux, the Win32 error code on Windows) or a PORT_ERROR_ value (Port.h); empty when error is 0.
std::string PortOpenFailureReason(int error, const std::string& device, int baud = 0);

#ifdef _WIN32
// The system's own text for a Win32 or Winsock error code, in UTF-8, without its final full
// stop ("The parameter is incorrect"); "Windows error N" for a code it has no text for.
std::string SystemErrorText(int error);
// UTF-8 of a text of the system's wide calls.
std::string Utf8OfWide(const wchar_t* text, std::size_t length);
#endif

// Whether the failure is one that the user can put right at the desk and that "not available"
// alone does not explain: no permission, or the port held by another program.
bool PortFailureIsAccessOrBusy(int error);

// Whether the port box says the reason after its own text: a failure that "not available"
// alone does not explain (no permission, a port held by another program, a rate the device
// refuses, a network port's name or host that is wrong). A device that is not there is what
// the box's text says already.
bool PortReasonGoesInTheBox(int error);

// What the line's going away means for the user: "The device was disconnected." for a serial
// device, "The connection was closed." for a network port.
std::string PortGoneText(bool network);
