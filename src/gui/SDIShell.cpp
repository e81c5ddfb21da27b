// The window as the core's front end: the Shell in Qt widgets (status panels, busy state,
// boxes and their sounds, title, port status, the results item, the memory check marks).
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>

#include "SDIMain.h"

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
    if (m_StatusText != text) {
        m_StatusText = text;
        StatusPanel0->setText(FromCore(text));
    }
}

void TSDIAppForm::SetFileSizeText(const char* text) {
    if (m_FileSizeText != text) {
        m_FileSizeText = text;
        StatusPanel1->setText(FromCore(text));
    }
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
    for (QWidget* control : {static_cast<QWidget*>(PrimaryMemoryButton),
                             static_cast<QWidget*>(SecondaryMemoryButton), static_cast<QWidget*>(PortSel)}) {
        SetEnabled(control, idle);
    }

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
    return m_Prompter->Box(this, FromCore(caption), FromCore(text), kind);
}

void TSDIAppForm::SetPortStatusText(const char* text) {
    PortStatus->setText(FromCore(text));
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
