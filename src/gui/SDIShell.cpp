// The window as the core's front end: the Shell in Qt widgets (status panels, busy state,
// boxes and their sounds, title, port status, the results item, the memory check marks).
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <algorithm>

#include "ProgressText.h"
#include "SDIMain.h"
#include "Serial.h"
#include "TcpPort.h"

namespace {

constexpr int STATUS_PANEL0_WIDTH = 500;
constexpr int STATUS_PANEL0_LEAST = 150; // what a very wide progress bar leaves the status text
constexpr int PROGRESS_BAR_WIDTH_MAX = 250;
constexpr int PROGRESS_STEPS = 1000;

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
        m_StatusShown = false;
        if (!m_DisplayDeferred) {
            ShowPendingTexts();
        }
    }
}

void TSDIAppForm::SetFileSizeText(const char* text) {
    if (m_FileSizeText != text) {
        m_FileSizeText = text;
        m_FileSizeShown = false;
        if (!m_DisplayDeferred) {
            ShowPendingTexts();
        }
    }
}

void TSDIAppForm::ShowPendingTexts() {
    if (!m_StatusShown) {
        m_StatusShown = true;
        StatusPanel0->setText(FromCore(m_StatusText.c_str()));
    }
    if (!m_FileSizeShown) {
        m_FileSizeShown = true;
        StatusPanel1->setText(FromCore(m_FileSizeText.c_str()));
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
    // The box's nested event loop must not watch the port: the tick that shows it has closed
    // the port; the next tick watches again if anything is to be watched. The status text
    // set before the box is on show while it is open.
    StopWatchingThePort();
    ShowPendingTexts();
    return m_Prompter->Box(this, FromCore(caption), FromCore(text), kind);
}

void TSDIAppForm::SetPortStatusText(const char* text) {
    PortStatus->setText(FromCore(text));
}

void TSDIAppForm::SetPortStatusReason(const char* reason) {
    // Why the last opening failed, if it did, then the line settings it was opened with.
    QString tip = FromCore(reason);
    if (!tip.isEmpty()) {
        tip += '\n';
    }
    if (PortDeviceName(m_Programmer.PortName()).rfind(NETWORK_PORT_PREFIX, 0) == 0) {
        tip += "A network port: the server's serial side sets the baud rate.";
    } else {
        tip += QString("%1 baud, 8 data bits, no parity, 1 stop bit").arg(m_Programmer.BaudRate());
    }
    PortStatus->setToolTip(tip);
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

// ---- The progress bar ----------------------------------------------------------------------

void TSDIAppForm::UpdateProgress() {
    if (!m_Programmer.Busy()) {
        // Idle: the operation has ended and its idle tick has come.
        m_ProgressOperation = OP_NONE;
        if (m_ProgressShown) {
            m_ProgressShown = false;
            m_ProgressText.clear();
            ProgressBar->hide();
            StatusPanel0->setFixedWidth(STATUS_PANEL0_WIDTH);
        }
        return;
    }
    if (m_ProgressOperation == OP_NONE) {
        // Board operations and loading a file (which takes ticks when the file is large);
        // saving takes one tick and shows nothing.
        const OperationCode code = m_Programmer.CurrentOperation();
        if (code == OP_NONE || code == OP_SAVE_FILE) {
            return;
        }
        m_ProgressOperation = code;
    }
    // The figures are the core's, counted from the operation's first tick.
    ShowProgressFigures(m_Programmer.Progress());
}

void TSDIAppForm::ShowProgressFigures(const ProgressFigures& figures) {
    const bool starting = !m_ProgressShown;
    const QStringList texts = ProgressTexts(figures);
    // Sized for the operation's total, so that its text fits from the first byte to the last;
    // wider when the longest text grows past it (an hour's durations), up to the bar's limit.
    // It never narrows while the operation runs.
    int width = starting ? 0 : ProgressBar->width();
    if (starting || figures.total != m_ProgressTotal) {
        width = std::max(width, ProgressBarWidth(*ProgressBar, figures.total, PROGRESS_BAR_WIDTH_MAX));
        m_ProgressTotal = figures.total;
    }
    width =
        std::max(width, std::min(ProgressBarWidthFor(*ProgressBar, texts.front()), PROGRESS_BAR_WIDTH_MAX));
    if (starting || width != ProgressBar->width()) {
        ProgressBar->setFixedWidth(width);
        StatusPanel0->setFixedWidth(std::max(STATUS_PANEL0_LEAST, STATUS_PANEL0_WIDTH - width));
    }
    if (starting) {
        m_ProgressShown = true;
        ProgressBar->setRange(0, PROGRESS_STEPS);
        ProgressBar->show();
    }
    int value = 0;
    if (figures.total > 0) {
        const std::uint64_t done = std::min(figures.done, figures.total);
        value = static_cast<int>(done * PROGRESS_STEPS / figures.total);
    }
    if (ProgressBar->value() != value) {
        // A new value repaints the bar at once; held back, it is drawn with the panels beside
        // it, in one go.
        ProgressBar->setUpdatesEnabled(false);
        ProgressBar->setValue(value);
        ProgressBar->setUpdatesEnabled(true);
    }
    // The longest form that fits; the bar draws its format as it is ("%m", "%v" and "%p" aside,
    // which the texts never hold).
    const QString text = FittingProgressText(*ProgressBar, texts, ProgressTextRoom(*ProgressBar, width));
    const std::string shown = text.toStdString();
    if (shown != m_ProgressText) {
        m_ProgressText = shown;
        ProgressBar->setFormat(text);
    }
}
