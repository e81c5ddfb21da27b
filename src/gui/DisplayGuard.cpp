// Opening the display without a core dump.
#include "DisplayGuard.h"

#include <QMessageLogContext>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds back Qt's messages while a DisplayGuard lives. The constructor swaps in HoldMessage, which
// stores ordinary messages and, on a fatal one, prints a single line and ends the process. If no
// fatal message comes, the destructor puts the earlier handler back and hands it the stored
// messages in order. The state is global because Qt takes a plain function as handler, so only one
// guard may live at a time.
struct HeldMessage {
    QtMsgType type;
    // An own copy, since the log context holds just a raw pointer.
    std::string category;
    QString text;
};

QtMessageHandler g_Found = nullptr;
std::vector<HeldMessage> g_Held; // while a guard lives

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // A std::string must not be built from null; an unset variable thus reads like an empty one.
    return value != nullptr ? value : "";
}

// The one line that says why the window cannot open, with what the platform said (reason).
std::string FailureLine(const std::string& reason) {
    const std::string platform = Environment("QT_QPA_PLATFORM");
    const std::string x = Environment("DISPLAY");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    std::string line = "tarnwik: ";
    if (platform.empty() && x.empty() && wayland.empty()) {
        line += "the window needs a display, and none is named (DISPLAY and WAYLAND_DISPLAY are empty)";
    } else {
        line += "the window cannot open on ";
        // The platform setting wins, then DISPLAY, then WAYLAND_DISPLAY: with only the latter two
        // set to ":0" and "wayland-0", the line names ":0".
        line += !platform.empty() ? "the platform \"" + platform + "\" (QT_QPA_PLATFORM)"
                                  : "the display \"" + (x.empty() ? wayland : x) + "\"";
        if (!reason.empty()) {
            line += ": " + reason;
        }
    }
    return line + "; tarnwik-cli works without one.\n";
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_Held.push_back({type, context.category != nullptr ? context.category : "", text});
        return;
    }
    // The platform could not start: one line says so, with the first thing the platform said.
    std::string reason;
    for (const HeldMessage& held : g_Held) {
        // rfind from position 0 tests the prefix, so "qt.qpa.plugin" matches.
        if (held.category.rfind("qt.qpa", 0) == 0 && !held.text.isEmpty()) {
            reason = held.text.toStdString();
            break;
        }
    }
    std::fputs(FailureLine(reason).c_str(), stderr);
    std::fflush(stderr);
    // Returning would let Qt abort after a fatal message. _Exit runs no destructors and need not
    // flush stdio, hence the fflush before it.
    std::_Exit(EXIT_NO_DISPLAY);
}

} // namespace

DisplayGuard::DisplayGuard() {
    g_Held.clear();
    g_Found = qInstallMessageHandler(HoldMessage);
}

DisplayGuard::~DisplayGuard() {
    // Must come before the replay, or HoldMessage could receive the messages again.
    qInstallMessageHandler(g_Found);
    const std::vector<HeldMessage> held = std::move(g_Held);
    g_Held.clear();
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        if (g_Found != nullptr) {
            g_Found(message.type, context, message.text);
        }
    }
}

bool DisplayNamed() {
    return !Environment("QT_QPA_PLATFORM").empty() || !Environment("DISPLAY").empty() ||
           !Environment("WAYLAND_DISPLAY").empty();
}
