// The start report, for tests that start the built program: with the environment variable
// TARNWIK_START_REPORT set (to anything but empty), tarnwik prints on stdout what it shows as
// it starts, and ends. Every message box is printed as it opens (its caption, then its text)
// and closed as by its default button; once the main window is up and its start-up operations
// are done, its title, layout direction, status panels, port status, grid rows and first row
// are printed and the program ends with exit code 0. A program that ends before showing its
// window (after the usage box, say) prints "window: not shown". Without the variable none of
// this runs.
//
// It hooks in when the application object is made, so that the boxes of the window's own
// construction (the command line's) are seen too, and it needs nothing from main().
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "SDIMain.h"

namespace {

constexpr int LOOK_EVERY_MS = 20;

void Print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class StartReporter : public QObject {
public:
    explicit StartReporter(QObject* owner) : QObject(owner), m_Timer(this) {
        connect(&m_Timer, &QTimer::timeout, this, &StartReporter::Look);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (!m_Reported) {
                Print("window: not shown\n");
            }
        });
        m_Timer.start(LOOK_EVERY_MS);
    }

private:
    void Look() {
        // A box's own message loop runs this timer too.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!box->isVisible()) {
                return;
            }
            Print("box \"" + box->windowTitle() + "\":\n" + box->text() + "\n");
            QAbstractButton* button = box->defaultButton();
            if (button == nullptr && !box->buttons().isEmpty()) {
                button = box->buttons().first();
            }
            if (button != nullptr) {
                button->click();
            }
            return;
        }
        TSDIAppForm* form = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            form = form != nullptr ? form : qobject_cast<TSDIAppForm*>(widget);
        }
        if (form == nullptr) {
            return;
        }
        if (!m_Watching) {
            // After the window's own slot: the tick has run when this counts it.
            m_Watching = true;
            connect(form->findChild<QTimer*>("MainTimer"), &QTimer::timeout, this, [this] { ++m_Ticks; });
        }
        // Started and idle: no operation queued or running, and the idle tick that gives the
        // controls back and shows the buffer's size has run (a window whose timer does not run
        // has nothing more to show).
        const Programmer& programmer = form->Door();
        const bool settled = m_Ticks > 0 || !form->findChild<QTimer*>("MainTimer")->isActive();
        if (!form->isVisible() || programmer.CurrentOperation() != OP_NONE || programmer.Busy() || !settled) {
            return;
        }
        m_Timer.stop();
        m_Reported = true;
        QString text = "title: " + form->windowTitle() + "\n";
        text += QString("layout: ") +
                (form->layoutDirection() == Qt::RightToLeft ? "right to left" : "left to right") + "\n";
        // The controls as a user's tool finds them: by their names.
        text += "status: " + form->findChild<QLabel*>("StatusPanel0")->text() + "\n";
        text += "size: " + form->findChild<QLabel*>("StatusPanel1")->text() + "\n";
        text += "port: " + form->findChild<QLabel*>("PortStatus")->text() + "\n";
        const QAbstractItemModel* model = form->findChild<QTableView*>("DataGrid")->model();
        text += "rows: " + QString::number(model->rowCount()) + "\n";
        if (model->rowCount() > 0) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column) {
                cells << model->data(model->index(0, column)).toString();
            }
            const QString row = cells.join(' ').trimmed();
            text += "row 0:" + (row.isEmpty() ? QString() : " " + row) + "\n";
        }
        Print(text);
        QCoreApplication::exit(0);
    }

    QTimer m_Timer;
    bool m_Watching = false; // the window's ticks are counted
    int m_Ticks = 0;
    bool m_Reported = false;
};

void StartReportWhenAsked() {
    const char* asked = std::getenv("TARNWIK_START_REPORT");
    if (asked != nullptr && asked[0] != '\0') {
        new StartReporter(QCoreApplication::instance()); // owned by the application object
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartReportWhenAsked)
