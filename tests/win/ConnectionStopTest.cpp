// The window's stop while a network port connects: the message loop does not run during the
// connection's wait, so Esc or the Abort command's shortcut, typed meanwhile, is taken from the
// queue by the stop check; other keys go back to the loop. Against a loopback listener that
// never answers, an operation stopped so ends as aborted, not with the time-out's port error.
#include "ConnectionStop.h"
#include "BusyListener.h"
#include "WinTestSupport.h"

namespace tarnwik_test {
namespace {

// A key pressed or released, as the system queues it for a window.
struct Key {
    UINT message;
    WPARAM key;
};

constexpr Key ESC{WM_KEYDOWN, VK_ESCAPE};
constexpr Key CTRL{WM_KEYDOWN, VK_CONTROL};
constexpr Key CTRL_UP{WM_KEYUP, VK_CONTROL};
constexpr Key A{WM_KEYDOWN, 'A'};
constexpr Key P{WM_KEYDOWN, 'P'};
constexpr Key B{WM_KEYDOWN, 'B'};
constexpr Key ESC_UP{WM_KEYUP, VK_ESCAPE};

void PostKeys(HWND window, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        ::PostMessageW(window, key.message, key.key, 0);
    }
}

// The keyboard messages still queued, in order.
std::vector<std::pair<UINT, WPARAM>> QueuedKeys() {
    std::vector<std::pair<UINT, WPARAM>> keys;
    MSG message{};
    while (::PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        keys.emplace_back(message.message, message.wParam);
    }
    return keys;
}

TEST(ConnectionStopKeys, EscOrTheShortcutWithCtrlStopsAndOtherKeysStayQueued) {
    struct Case {
        const char* title;
        std::vector<Key> keys;
        bool stops;
    };
    const Case cases[] = {
        {"Esc", {ESC}, true},
        {"Ctrl+A, the Abort command's shortcut", {CTRL, A}, true},
        {"Esc after other keys", {B, P, ESC}, true},
        {"A without Ctrl", {A}, false},
        {"A after Ctrl was let go", {CTRL, CTRL_UP, A}, false},
        {"another command's shortcut, Ctrl+P", {CTRL, P}, false},
        {"Esc let go, not pressed", {ESC_UP}, false},
        {"nothing typed", {}, false},
    };
    // A window of the thread for the keys to be queued to: the main window's class will do.
    Window w;
    QueuedKeys(); // none left over from the window's making
    for (const Case& c : cases) {
        PostKeys(w.form->Handle(), c.keys);
        EXPECT_EQ(StopKeysTyped('A', true), c.stops) << c.title;
        std::vector<std::pair<UINT, WPARAM>> expected;
        if (!c.stops) {
            for (const Key& key : c.keys) {
                expected.emplace_back(key.message, key.key);
            }
        }
        // Keys that did not stop the wait are the loop's again, in the order typed; those that
        // did were typed into the wait alone.
        EXPECT_EQ(QueuedKeys(), expected) << c.title;
    }
}

struct StopCase {
    const char* name;
    std::vector<Key> keys;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionStop : public ::testing::TestWithParam<StopCase> {};

// The key is queued before the operation's first tick, which opens the port: the wait for the
// connection finds it at its first look.
TEST_P(ConnectionStop, EndsAnOperationsConnectionAsAnAbort) {
    BusyListener busy;
    ASSERT_TRUE(busy.Ok()) << "connections to a full queue are answered at once here";
    Window w;
    w.Pump(50);
    w.form->Core().Door().SelectPort(busy.Name());
    w.prompter.asked.clear();
    w.form->Command(CommandId::OperationErase);
    PostKeys(w.form->Handle(), GetParam().keys);
    ASSERT_TRUE(w.PumpUntilIdle(20000));
    EXPECT_EQ(w.StatusPanel(0), "Operation aborted");
    EXPECT_TRUE(w.prompter.Boxes().empty())
        << "a stopped connection is no port error: " << w.prompter.Boxes().front().text;
    EXPECT_EQ(w.form->PortStatusReason(), "Stopped while connecting to " + busy.Name() + ".");
    EXPECT_TRUE(w.form->CommandEnabled(CommandId::OperationErase)) << "the controls are given back";
}

INSTANTIATE_TEST_SUITE_P(Keys, ConnectionStop,
                         ::testing::Values(StopCase{"Esc", {ESC}}, StopCase{"CtrlA", {CTRL, A}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Choosing a network port connects to it while idle, with the same stop.
TEST(ConnectionStopIdle, EscEndsTheConnectionOfAChosenPort) {
    BusyListener busy;
    ASSERT_TRUE(busy.Ok()) << "connections to a full queue are answered at once here";
    Window w;
    w.Pump(50);
    w.form->Core().Door().SelectPort(busy.Name());
    PostKeys(w.form->Handle(), {ESC});
    EXPECT_FALSE(w.form->Core().Door().OpenPort());
    EXPECT_EQ(w.form->PortStatusReason(), "Stopped while connecting to " + busy.Name() + ".");
    EXPECT_EQ(w.PortStatus(), "Not Available");
}

} // namespace
} // namespace tarnwik_test
