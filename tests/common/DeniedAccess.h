// While a DeniedAccess lives, this process cannot open the device it names, as a user outside
// the device's group cannot: as root (who may open anything) the process acts as the user
// "nobody"; as anyone else it clears the device's mode bits, and restores them afterwards.
#pragma once

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwik_test {

class DeniedAccess {
public:
    explicit DeniedAccess(const std::string& device) : m_Device(device) {
        if (::geteuid() == 0) {
            m_Ok = ::setegid(NOBODY) == 0 && ::seteuid(NOBODY) == 0;
            m_SwitchedUser = m_Ok;
            return;
        }
        struct stat status {};
        m_Ok = ::stat(device.c_str(), &status) == 0 && ::chmod(device.c_str(), 0) == 0;
        m_Mode = status.st_mode & 07777;
    }
    ~DeniedAccess() {
        if (m_SwitchedUser) {
            (void)::seteuid(0);
            (void)::setegid(0);
        } else if (m_Ok) {
            (void)::chmod(m_Device.c_str(), m_Mode);
        }
    }
    DeniedAccess(const DeniedAccess&) = delete;
    DeniedAccess& operator=(const DeniedAccess&) = delete;

    bool Ok() const { return m_Ok; }

private:
    static constexpr uid_t NOBODY = 65534;
    std::string m_Device;
    bool m_Ok = false;
    bool m_SwitchedUser = false;
    mode_t m_Mode = 0;
};

} // namespace tarnwik_test
