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
// After <windows.h>, which they need.
#include <devguid.h>
#include <setupapi.h>

namespace {

// Adds ports to the serial device map for the test's time (wine lets the test write it, as an
// administrator could on Windows); the values it added go again at the end. The tests run as
// processes side by side in one wine prefix, and a listing that reads the map while another
// test deletes its values there skips one of them: a named mutex gives the map to one test at a
// time, from its first entry to its last deletion.
class SerialMapEntries {
public:
    SerialMapEntries(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries)
        : m_Turn(::CreateMutexW(nullptr, FALSE, L"Local\\TarnwikSerialMapTest")) {
        if (m_Turn != nullptr) {
            ::WaitForSingleObject(m_Turn, INFINITE);
        }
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
        if (m_Turn != nullptr) {
            ::ReleaseMutex(m_Turn);
            ::CloseHandle(m_Turn);
        }
    }
    SerialMapEntries(const SerialMapEntries&) = delete;
    SerialMapEntries& operator=(const SerialMapEntries&) = delete;
    bool Made() const { return m_Key != nullptr && !m_Added.empty(); }

private:
    HANDLE m_Turn;
    HKEY m_Key = nullptr;
    std::vector<std::wstring> m_Added;
};

// A device of the ports class for the test's time, as a USB serial adapter's driver registers
// one: its friendly name, and the port name in its device key. Removed again at the end.
class PortsClassDevice {
public:
    PortsClassDevice(const wchar_t* portName, const wchar_t* friendlyName) {
        m_Set = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
        if (m_Set == INVALID_HANDLE_VALUE) {
            return;
        }
        m_Device.cbSize = sizeof m_Device;
        if (!::SetupDiCreateDeviceInfoW(m_Set, L"Ports", &GUID_DEVCLASS_PORTS, nullptr, nullptr,
                                        DICD_GENERATE_ID, &m_Device) ||
            !::SetupDiRegisterDeviceInfo(m_Set, &m_Device, 0, nullptr, nullptr, nullptr)) {
            return;
        }
        m_Registered = true;
        const auto size = [](const wchar_t* text) {
            return static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
        };
        const bool named = ::SetupDiSetDeviceRegistryPropertyW(m_Set, &m_Device, SPDRP_FRIENDLYNAME,
                                                               reinterpret_cast<const BYTE*>(friendlyName),
                                                               size(friendlyName)) != 0;
        const HKEY key =
            ::SetupDiCreateDevRegKeyW(m_Set, &m_Device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE) {
            return;
        }
        m_Made =
            named && ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName),
                                      size(portName)) == ERROR_SUCCESS;
        ::RegCloseKey(key);
    }
    ~PortsClassDevice() {
        if (m_Registered) {
            ::SetupDiRemoveDevice(m_Set, &m_Device);
        }
        if (m_Set != INVALID_HANDLE_VALUE) {
            ::SetupDiDestroyDeviceInfoList(m_Set);
        }
    }
    PortsClassDevice(const PortsClassDevice&) = delete;
    PortsClassDevice& operator=(const PortsClassDevice&) = delete;
    bool Made() const { return m_Made; }

private:
    HDEVINFO m_Set = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA m_Device{};
    bool m_Registered = false;
    bool m_Made = false;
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
    // The window and --list-ports list the machine's ports, not a fixed six. Other tests in the
    // same wine prefix may add ports of their own meanwhile: only this test's are compared.
    const std::vector<std::string> ours{"COM203", "COM212", "COM250"};
    std::vector<std::string> listed;
    for (const std::string& name : Names(ListPortChoices())) {
        if (std::find(ours.begin(), ours.end(), name) != ours.end()) {
            listed.push_back(name);
        }
    }
    EXPECT_EQ(listed, ours);
    EXPECT_TRUE(SerialDeviceListingAvailable());
}

// A port whose device the system names ("USB Serial Port (COM5)") is listed with that name, which
// says which port it is: the selector shows it as it stands, and --list-ports after the device.
TEST(PortListWin32, APortsFriendlyNameFromItsDeviceIsItsDescription) {
    ASSERT_EQ(::_putenv_s("TARNWIK_PORT_DIR", ""), 0);
    const SerialMapEntries added{{L"\\Device\\TarnwikTestNamed", L"COM213"},
                                 {L"\\Device\\TarnwikTestUnnamed", L"COM214"}};
    ASSERT_TRUE(added.Made());
    const PortsClassDevice device(L"COM213", L"Tarnwik Test Serial Port (COM213)");
    ASSERT_TRUE(device.Made());
    bool named = false;
    bool unnamed = false;
    for (const PortChoice& choice : ListSerialDevices()) {
        if (choice.portName == "COM213") {
            named = true;
            EXPECT_EQ(choice.description, "Tarnwik Test Serial Port (COM213)");
            EXPECT_EQ(choice.Label(), "Tarnwik Test Serial Port (COM213)");
            EXPECT_EQ(choice.device, "\\\\.\\COM213");
        }
        if (choice.portName == "COM214") {
            unnamed = true;
            EXPECT_EQ(choice.description, "") << "another port's name is not this one's";
            EXPECT_EQ(choice.Label(), "COM214");
        }
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(unnamed);
}

} // namespace
