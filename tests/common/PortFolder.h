// A folder that stands for the machine's serial devices: TARNWIK_PORT_DIR names it while the
// object lives (then it has its earlier value again), and links in it to devices are the tests'
// fake adapters.
//
//   PortFolder ports;
//   const std::string adapter = ports.Plug("usb-Veltrane_Demo_Board-if00", pty.SlavePath());
//   ports.Plug("usb-Gone_Adapter-if00", "/dev/no-such-tarnwik-device"); // pulled out
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "Files.h"
#include "TempFolder.h"

namespace tarnwik_test {

class PortFolder {
public:
    PortFolder() : m_Variable("TARNWIK_PORT_DIR", m_Folder.Path()) {}

    bool Ok() const { return m_Folder.Ok(); }
    const std::string& Path() const { return m_Folder.Path(); }
    // A link called name to device; answers the link's path.
    std::string Plug(const std::string& name, const std::string& device) const {
        const std::string link = m_Folder.File(name);
        std::error_code error;
        std::filesystem::create_symlink(device, link, error);
        return link;
    }

private:
    TempFolder m_Folder{"tarnwik-ports"}; // declared before m_Variable, which names it
    ScopedVariable m_Variable;
};

} // namespace tarnwik_test
