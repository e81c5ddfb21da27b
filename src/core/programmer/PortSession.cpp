// Opening, closing and letting go of the port.
#include "PortSession.h"

#include "PortError.h"
#include "ProgrammerState.h"

void SelectPort(ProgrammerState& state, const std::string& name) {
    for (int i = 0; i < PORT_COUNT; ++i) {
        if (name == PORT_TABLE[i]) {
            state.portIndex = i;
        }
    }
    state.portName = name;
}

bool OpenSelectedPort(ProgrammerState& state) {
    // Choosing a port ends the wait for an earlier run's answers at once.
    state.link.draining = false;
    state.link.port->Close();
    const std::string device = PortDeviceName(state.portName);
    if (device != state.link.lineName) {
        // Answers owed on another line will not come on this one.
        state.link.owed = OwedAnswers{};
        state.link.lineName = device;
    }
    ChoosePortFor(state.link.port, device);
    state.link.port->SetStopCheck(state.link.stopOpening);
    const bool opened = !state.portName.empty() && state.link.port->Open(device, state.baudRate);
    SetLineRate(state.link, state.baudRate);
    if (opened) {
        // Answers still on their way to an earlier run are let pass before the first request.
        StartSettling(state.link, state.Now());
    }
    state.portOpenError = opened ? 0 : state.link.port->LastError();
    state.portOpenReason =
        opened ? std::string() : PortOpenFailureReason(state.portOpenError, device, state.baudRate);
    state.Ui().SetPortStatusText(opened ? "" : "Not Available");
    state.Ui().SetPortStatusReason(state.portOpenReason.c_str());
    return opened;
}

bool ClosePort(ProgrammerState& state) {
    state.link.draining = false;
    state.link.port->Close();
    return true;
}

void ReleasePort(ProgrammerState& state) {
    // A board answers whoever holds the port, and the next run (another program, perhaps)
    // cannot know the answers owed to this one's abandoned request.
    BoardLink& link = state.link;
    link.draining = link.port->IsOpen() && AnswersOwed(link, state.Now());
    if (!link.draining) {
        link.port->Close();
    }
}
