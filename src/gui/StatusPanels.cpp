// The status panels and the progress bar.
#include "StatusPanels.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

#include "ProgressText.h"

namespace {

constexpr int STATUS_PANEL0_WIDTH = 500;
constexpr int STATUS_PANEL0_LEAST = 150; // what a very wide progress bar leaves the status text
constexpr int STATUS_PANEL1_WIDTH = 150;
constexpr int PROGRESS_BAR_WIDTH_MAX = 250;
constexpr int PROGRESS_STEPS = 1000;

QString FromCore(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

StatusPanels::StatusPanels(QStatusBar& bar, QObject* parent)
    : QObject(parent), m_Status(new QLabel("StatusInformation", &bar)),
      m_FileSize(new QLabel("File Size", &bar)), m_Bar(new QProgressBar(&bar)) {
    m_Status->setObjectName("StatusPanel0");
    m_Status->setFixedWidth(STATUS_PANEL0_WIDTH);
    m_FileSize->setObjectName("StatusPanel1");
    m_FileSize->setFixedWidth(STATUS_PANEL1_WIDTH);
    bar.addWidget(m_Status);
    bar.addWidget(m_FileSize);
    // While it shows, the status text yields it the room, so the status bar keeps its width; it
    // is sized for each operation's text (see ShowProgressFigures).
    m_Bar->setObjectName("ProgressBar");
    m_Bar->setTextVisible(true);
    m_Bar->setAlignment(Qt::AlignCenter);
    m_Bar->hide();
    bar.addWidget(m_Bar);
}

void StatusPanels::SetStatusText(const char* text) {
    if (m_StatusText != text) {
        m_StatusText = text;
        m_StatusShown = false;
        if (!m_Deferred) {
            ShowPending();
        }
    }
}

void StatusPanels::SetFileSizeText(const char* text) {
    if (m_FileSizeText != text) {
        m_FileSizeText = text;
        m_FileSizeShown = false;
        if (!m_Deferred) {
            ShowPending();
        }
    }
}

void StatusPanels::ShowPending() {
    if (!m_StatusShown) {
        m_StatusShown = true;
        m_Status->setText(FromCore(m_StatusText.c_str()));
    }
    if (!m_FileSizeShown) {
        m_FileSizeShown = true;
        m_FileSize->setText(FromCore(m_FileSizeText.c_str()));
    }
}

void StatusPanels::UpdateProgress(const Programmer& programmer) {
    if (!programmer.Busy()) {
        // Idle: the operation has ended and its idle tick has come.
        m_ProgressOperation = OP_NONE;
        if (m_ProgressShown) {
            m_ProgressShown = false;
            m_ProgressText.clear();
            m_Bar->hide();
            m_Status->setFixedWidth(STATUS_PANEL0_WIDTH);
        }
        return;
    }
    if (m_ProgressOperation == OP_NONE) {
        // Board operations and loading a file (which takes ticks when the file is large);
        // saving takes one tick and shows nothing.
        const OperationCode code = programmer.CurrentOperation();
        if (code == OP_NONE || code == OP_SAVE_FILE) {
            return;
        }
        m_ProgressOperation = code;
    }
    // The figures are the core's, counted from the operation's first tick.
    ShowProgressFigures(programmer.Progress());
}

void StatusPanels::ShowProgressFigures(const ProgressFigures& figures) {
    const bool starting = !m_ProgressShown;
    const QStringList texts = ProgressTexts(figures);
    // Sized for the operation's total, so that its text fits from the first byte to the last;
    // wider when the longest text grows past it (an hour's durations), up to the bar's limit.
    // It never narrows while the operation runs.
    int width = starting ? 0 : m_Bar->width();
    if (starting || figures.total != m_ProgressTotal) {
        width = std::max(width, ProgressBarWidth(*m_Bar, figures.total, PROGRESS_BAR_WIDTH_MAX));
        m_ProgressTotal = figures.total;
    }
    width = std::max(width, std::min(ProgressBarWidthFor(*m_Bar, texts.front()), PROGRESS_BAR_WIDTH_MAX));
    if (starting || width != m_Bar->width()) {
        m_Bar->setFixedWidth(width);
        m_Status->setFixedWidth(std::max(STATUS_PANEL0_LEAST, STATUS_PANEL0_WIDTH - width));
    }
    if (starting) {
        m_ProgressShown = true;
        m_Bar->setRange(0, PROGRESS_STEPS);
        m_Bar->show();
    }
    int value = 0;
    if (figures.total > 0) {
        const std::uint64_t done = std::min(figures.done, figures.total);
        value = static_cast<int>(done * PROGRESS_STEPS / figures.total);
    }
    if (m_Bar->value() != value) {
        // A new value repaints the bar at once; held back, it is drawn with the panels beside
        // it, in one go.
        m_Bar->setUpdatesEnabled(false);
        m_Bar->setValue(value);
        m_Bar->setUpdatesEnabled(true);
    }
    // The longest form that fits; the bar draws its format as it is ("%m", "%v" and "%p" aside,
    // which the texts never hold).
    const QString text = FittingProgressText(*m_Bar, texts, ProgressTextRoom(*m_Bar, width));
    const std::string shown = text.toStdString();
    if (shown != m_ProgressText) {
        m_ProgressText = shown;
        m_Bar->setFormat(text);
    }
}
