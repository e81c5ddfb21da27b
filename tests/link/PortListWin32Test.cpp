// The Windows port list: the COM ports of the registry's serial device map, in the order of
// their numbers, and the six of the port table only on a machine that names none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "PortList.h"
#include "Serial.h"

#include <windows.h>

namespace {

// Adds ports to the serial device map for the test's time (wine lets the test write it, as an
// administrator could on Windows); the values it added go again at the end.
class SerialMapEntries {
public:
    SerialMapEntries(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries) {
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_Key,
                              nullptr) != ERROR_SUCCESS) {
            m_Key = nullptr;
            return;
        }
        for (const auto& [device, port] : entries) {
            const DWORD size = static_cast<DWORD>((std::wcslen(port) + 1) * sizeof(wchar_t));
            if (::RegSetValueExW(m_Key, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(port), size) ==
                ERROR_SUCCESS) {
                m_Added.emplace_back(device);
            }
        }
    }
    ~SerialMapEntries() {
        if (m_Key != nullptr) {
            for (const std::wstring& device : m_Added) {
                ::RegDeleteValueW(m_Key, device.c_str());
            }
            ::RegCloseKey(m_Key);
        }
    }
    SerialMapEntries(const SerialMapEntries&) = delete;
    SerialMapEntries& operator=(const SerialMapEntries&) = delete;
    bool Made() const { return m_Key != nullptr && !m_Added.empty(); }

private:
    HKEY m_Key = nullptr;
    std::vector<std::wstring> m_Added;
};

std::vector<std::string> Names(const std::vector<PortChoice>& choices) {
    std::vector<std::string> names;
    for (const PortChoice& choice : choices) {
        names.push_back(choice.portName);
    }
    return names;
}

TEST(PortListWin32, TheSerialDeviceMapsPortsAreListedInTheOrderOfTheirNumbers) {
    ASSERT_EQ(::_putenv_s("TARNWIK_PORT_DIR", ""), 0);
    const SerialMapEntries added{{L"\\Device\\TarnwikTest12", L"COM212"},
                                 {L"\\Device\\TarnwikTest3", L"COM203"},
                                 {L"\\Device\\TarnwikTest100", L"COM250"}};
    ASSERT_TRUE(added.Made());
    const std::vector<PortChoice> devices = ListSerialDevices();
    const std::vector<std::string> names = Names(devices);
    const auto at = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    ASSERT_LT(at("COM203"), static_cast<long long>(names.size()));
    ASSERT_LT(at("COM212"), static_cast<long long>(names.size()));
    ASSERT_LT(at("COM250"), static_cast<long long>(names.size()));
    EXPECT_LT(at("COM203"), at("COM212"));
    EXPECT_LT(at("COM212"), at("COM250"));
    for (const PortChoice& device : devices) {
        EXPECT_EQ(device.device, PortDeviceName(device.portName)) << device.portName;
        EXPECT_EQ(device.kernelName, device.portName);
    }
    // The window and --list-ports list the machine's ports, not a fixed six.
    EXPECT_EQ(Names(ListPortChoices()), names);
    EXPECT_TRUE(SerialDeviceListingAvailable());
}

} // namespace
