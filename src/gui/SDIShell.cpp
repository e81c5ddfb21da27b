// The window as the core's front end: the Shell in Qt widgets (status panels, busy state,
// boxes and their sounds, title, port status, the results item, the memory check marks).
#include <QAction>
#include <QActionGroup>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>

#include "PortPanel.h"
#include "PortWatcher.h"
#include "SDIMain.h"
#include "StatusPanels.h"

namespace {

// Sets a control only when its state differs, so that a tick that changes nothing redraws nothing.
void SetEnabled(QWidget* control, bool enabled) {
    if (control->isEnabled() != enabled) {
        control->setEnabled(enabled);
    }
}

QString FromCore(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

void TSDIAppForm::SetStatusText(const char* text) {
    m_StatusPanels->SetStatusText(text);
}

void TSDIAppForm::SetFileSizeText(const char* text) {
    m_StatusPanels->SetFileSizeText(text);
}

void TSDIAppForm::UpdateBusyState(bool busy, OperationCode current) {
    const bool gridLocked = busy && (current == OP_READ || current == OP_WRITE);
    if (m_AppliedBusy == static_cast<int>(busy) && m_AppliedGridLocked == gridLocked) {
        return; // every tick asks; only a change costs anything
    }
    m_AppliedBusy = busy ? 1 : 0;
    m_AppliedGridLocked = gridLocked;
    ++m_BusyApplications;

    const bool idle = !busy;
    // The commands carry their menu items and toolbar buttons with them.
    m_RequestCommands->setEnabled(idle);
    m_AbortCommands->setEnabled(busy);
    for (QWidget* control :
         {static_cast<QWidget*>(PrimaryMemoryButton), static_cast<QWidget*>(SecondaryMemoryButton)}) {
        SetEnabled(control, idle);
    }
    m_PortPanel->SetChoosable(idle);

    if (idle) {
        SetEnabled(DataGrid, true);
        SpeedPanel->unsetCursor();
        DataGrid->viewport()->unsetCursor();
    } else {
        if (gridLocked) {
            SetEnabled(DataGrid, false);
        }
        SpeedPanel->setCursor(Qt::BusyCursor);
        DataGrid->viewport()->setCursor(gridLocked ? Qt::WaitCursor : Qt::BusyCursor);
    }
}

void TSDIAppForm::Beep(BeepKind kind) {
    m_Prompter->Beep(kind);
}

bool TSDIAppForm::MessageBox(const char* caption, const char* text, BoxKind kind) {
    // The box's nested event loop must not watch the port: the tick that shows it has closed
    // the port; the next tick watches again if anything is to be watched. The status text
    // set before the box is on show while it is open.
    m_PortWatcher->Stop();
    m_StatusPanels->ShowPending();
    return m_Prompter->Box(this, FromCore(caption), FromCore(text), kind);
}

void TSDIAppForm::SetPortStatusText(const char* text) {
    m_PortPanel->SetStatusText(text);
}

void TSDIAppForm::SetPortStatusReason(const char* reason) {
    m_PortPanel->SetStatusReason(reason);
}

void TSDIAppForm::SetTitle(const char* title) {
    setWindowTitle(FromCore(title));
}

void TSDIAppForm::EnableVerificationResults(bool enabled) {
    VerificationResults1->setEnabled(enabled);
}

void TSDIAppForm::ShowMemorySelection(bool primaryChecked, bool secondaryChecked) {
    OperationPrimaryMemory->setChecked(primaryChecked);
    PrimaryMemoryButton->setChecked(primaryChecked);
    OperationSecondaryMemory->setChecked(secondaryChecked);
    SecondaryMemoryButton->setChecked(secondaryChecked);
}

void TSDIAppForm::ShowProgressFigures(const ProgressFigures& figures) {
    m_StatusPanels->ShowProgressFigures(figures);
}
