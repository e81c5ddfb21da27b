// tarnwik.exe: the window on Windows. Creates the main window and runs the message loop until it
// closes; the About box and the results dialog are made from their resources when shown.
#include <string>
#include <vector>

#include "MessageLoop.h"
#include "SDIMain.h"
#include "Text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES |
                     ICC_TAB_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    // The arguments after the program's name, as typed, in UTF-8.
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; words != nullptr && i < count; ++i) {
        arguments.push_back(Utf8(words[i]));
    }
    ::LocalFree(words);

    TSDIAppForm form(arguments);
    form.onClosed = [] { ::PostQuitMessage(0); };
    if (form.EndRequested()) {
        // The command line asked to end: the program ends as soon as its message loop starts.
        ::PostQuitMessage(0);
    } else {
        ::ShowWindow(form.Handle(), show);
        ::UpdateWindow(form.Handle());
    }
    RunMessageLoop(form);
    return 0;
}
