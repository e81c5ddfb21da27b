// The Windows window tests' support, and their entry: the common controls are set up once, as
// the program does, and the ports are pointed away from the machine's.
#include "WinTestSupport.h"

#include <filesystem>
#include <map>

namespace tarnwik_test {

std::string TestFolder() {
    static const std::string folder = [] {
        wchar_t temporary[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temporary);
        // wine hands out the same few process numbers run after run: the clock's count too,
        // and the next number while a folder of that name is there.
        const std::wstring stem = std::wstring(temporary) + L"tarnwik-win-tests-" +
                                  std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(::GetTickCount());
        std::wstring path = stem;
        for (int i = 1; !::CreateDirectoryW(path.c_str(), nullptr); ++i) {
            path = stem + L"-" + std::to_wstring(i);
        }
        return Utf8(path);
    }();
    return folder;
}

std::string WriteTestFile(const std::string& name, const std::string& contents) {
    const std::string path = TestFolder() + "\\" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
    }
    return path;
}

std::string ReadWholeFile(const std::string& path) {
    std::string contents;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return contents;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        contents.append(buffer, got);
    }
    std::fclose(file);
    return contents;
}

std::string HexImage(std::uint32_t count, int salt) {
    std::string text;
    char line[64];
    int upper = 0; // no extended address record for the first 64 KiB, as a read saves them
    for (std::uint32_t address = 0; address < count; address += 16) {
        if (static_cast<int>(address >> 16) != upper) {
            upper = static_cast<int>(address >> 16);
            const unsigned sum =
                2 + 4 + static_cast<unsigned>(upper >> 8) + static_cast<unsigned>(upper & 0xFF);
            std::snprintf(line, sizeof line, ":02000004%04X%02X\r\n", static_cast<unsigned>(upper),
                          (0x100 - (sum & 0xFF)) & 0xFF);
            text += line;
        }
        const std::uint32_t n = count - address < 16 ? count - address : 16;
        unsigned sum = n + ((address >> 8) & 0xFF) + (address & 0xFF);
        std::snprintf(line, sizeof line, ":%02X%04X00", n, address & 0xFFFF);
        text += line;
        for (std::uint32_t i = 0; i < n; ++i) {
            const unsigned byte = ((address + i) * 7 + 3 + static_cast<unsigned>(salt)) & 0xFF;
            sum += byte;
            std::snprintf(line, sizeof line, "%02X", byte);
            text += line;
        }
        std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    text += ":00000001FF\r\n";
    return text;
}

namespace {

std::map<UINT_PTR, DialogWatcher*>& Watchers() {
    static std::map<UINT_PTR, DialogWatcher*> watchers;
    return watchers;
}

} // namespace

DialogWatcher::DialogWatcher(const std::wstring& caption, std::function<void(HWND)> act)
    : m_Caption(caption), m_Act(std::move(act)) {
    m_Timer = ::SetTimer(nullptr, 0, 50, &DialogWatcher::Fire);
    Watchers()[m_Timer] = this;
}

DialogWatcher::~DialogWatcher() {
    ::KillTimer(nullptr, m_Timer);
    Watchers().erase(m_Timer);
}

void CALLBACK DialogWatcher::Fire(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = Watchers().find(id);
    if (found == Watchers().end()) {
        return;
    }
    DialogWatcher& watcher = *found->second;
    // A dialog still open after the watcher acted (a file dialog that was not done filling
    // itself when its OK came) is acted on again, a few times at most.
    if (watcher.m_Acted >= MOST_ACTS || ::GetTickCount() - watcher.m_ActedAt < ACT_AGAIN_MS) {
        return;
    }
    // Dialogs of this thread only: the class of dialogs and message boxes, by their caption.
    HWND dialog = ::FindWindowW(L"#32770", watcher.m_Caption.c_str());
    if (dialog == nullptr || ::GetWindowThreadProcessId(dialog, nullptr) != ::GetCurrentThreadId() ||
        !::IsWindowVisible(dialog)) {
        return;
    }
    watcher.m_Seen = true;
    ++watcher.m_Acted;
    watcher.m_ActedAt = ::GetTickCount();
    watcher.m_Act(dialog);
}

std::string BoxText(HWND box) {
    // A message box's message is its static control of the number 0xFFFF.
    return Window::WindowText(::GetDlgItem(box, 0xFFFF));
}

std::vector<std::vector<std::string>> ListCells(HWND list, int columns) {
    std::vector<std::vector<std::string>> rows;
    const auto count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < columns; ++column) {
            wchar_t text[256] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 256;
            ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            cells.push_back(Utf8(text));
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace tarnwik_test

int main(int argc, char** argv) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES |
                     ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);
    const std::string empty = tarnwik_test::TestFolder() + "\\no-ports";
    ::CreateDirectoryW(Wide(empty).c_str(), nullptr);
    tarnwik_test::PointPortsNowhere(empty);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(Wide(tarnwik_test::TestFolder())), ignored);
    return result;
}
