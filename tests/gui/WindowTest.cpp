// The window as it starts: its title, panels and port status; every control's name, caption,
// shortcut, tooltip and place; the grid's layout; the command line's cases; the shortcuts of the
// hidden Tools items; the hidden memory selection.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "CommandLine.h"
#include "DeniedAccess.h"
#include "GridFont.h"
#include "GuiTestSupport.h"
#include "PortSelector.h"
#include "Programmer.h"

using namespace tarnwik_test;

// Qt Test runs the private slots in the order declared, once per row where a slot of the same name
// with _data supplies rows. The tests mostly share one path: set up the ports, files or palette,
// build a Window, which reads its command line and tests its port while it is built, then click,
// press keys or run ticks by hand. What came of it is read in three places: the controls through
// w.ui, the program's own state through w.Door(), and the boxes it would have shown through
// w.prompter.
class WindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each data row, so a port
    // that one row pointed at a device does not reach the next. The _data functions run before it,
    // which is why they hold only literal text about ports.
    void init() { PointPortsNowhere(); }

    void startUp_data();
    void startUp();
    void menuEntries_data();
    void menuEntries();
    void toolbarButtons_data();
    void toolbarButtons();
    void toolbarOrder();
    void gridLayout();
    void gridTheme_data();
    void gridTheme();
    void sizePanelInGerman();
    void commandLine_data();
    void commandLine();
    void usageAndBaudBoxes_data();
    void usageAndBaudBoxes();
    void longFileNameRefused();
    void commandLineFileLoadsWithoutPort();
    void absolutePathIsFileName();
    void hiddenToolsShortcuts_data();
    void hiddenToolsShortcuts();
    void MemorySelection();
    void keyboardReachesEverything();
    void portSelChange_data();
    void portSelChange();
    void aboutBox();
    void dialogsCentredOnTheScreen();
    void portListShowsDevices();
    void portNameElided_data();
    void portNameElided();
    void portListRefreshedOnOpen();
    void portListFollowsDevicesWhileIdle();
    void chosenAdapterComesBack();
    void commandLineDevicePath_data();
    void commandLineDevicePath();
    void portReasons_data();
    void portReasons();
};

namespace {

// Reads the entries in index order, the network entry included, so that a comparison with a whole
// list also catches a wrong order, a duplicate or an entry too many.
QStringList Entries(QComboBox* selector) {
    QStringList entries;
    for (int i = 0; i < selector->count(); ++i) {
        entries << selector->itemText(i);
    }
    return entries;
}

// These six take indexes 0 to 5, so the first device found sits at index 6 and pushes the network
// entry to 7. The tests below choose index 6 and expect a count of 8 for that reason.
const QStringList COM_PORTS{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
// The selector's last entry, which asks for a network port.
const QString NETWORK_ENTRY = "Network Port...";

// The port status tooltip's line of the settings the port is opened with.
QString LineSettings(int baud = 19200) {
    // The default is the rate the window starts with when no /b is given. With /b9600 the caller
    // passes 9600 and the line begins "9600 baud". When a port fails, its reason stands on a line
    // above this one.
    return QString("%1 baud, 8 data bits, no parity, 1 stop bit").arg(baud);
}

} // namespace

void WindowTest::startUp_data() {
    QTest::addColumn<bool>("portPresent");
    QTest::addColumn<QString>("portStatus");
    QTest::newRow("COM1 absent") << false << "Not Available";
    QTest::newRow("COM1 present") << true << "";
}

void WindowTest::startUp() {
    QFETCH(bool, portPresent);
    QFETCH(QString, portStatus);
    RawPty pty;
    // Declared before the window and so destroyed after it: the device lasts as long as the window
    // that may hold it.
    if (portPresent) {
        QVERIFY(pty.Ok());
        // The port has to be pointed before the window is built, because the window makes its one
        // test of COM1 during construction and sets the status from it.
        PointPort(1, pty.SlavePath());
    }
    Window w;
    QCOMPARE(w.form->windowTitle(), QString("Veltrane On-board Programmer - Untitled"));
    QCOMPARE(w.form->size(), QSize(727, 423));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Ready"));
    QCOMPARE(w.ui.StatusPanel0->width(), 500);
    QCOMPARE(w.ui.StatusPanel1->width(), 150);
    QCOMPARE(w.ui.PortStatus->text(), portStatus);
    QCOMPARE(w.ui.PortSel->currentText(), QString("COM1"));
    QVERIFY(!w.Door().PortIsOpen()); // tested once, closed again
    QVERIFY(w.prompter.asked.empty());
    QCOMPARE(w.Door().BaudRate(), 19200);
    // The size is asserted after this tick and not before it. The tick has no operation to carry
    // out, so the status panel must still read "Ready".
    w.Tick();
    QCOMPARE(w.ui.StatusPanel1->text(), QString("0 Bytes"));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Ready")); // the idle tick leaves it
    QVERIFY(w.ui.ProgramButton->isEnabled());
    QVERIFY(!w.ui.AbortButton->isEnabled());
    QVERIFY(!w.ui.OperationAbort->isEnabled());
    QVERIFY(!w.ui.VerificationResults1->isEnabled());
    QCOMPARE(w.ui.MainTimer->interval(), 10);
    // A QTimer is a coarse timer unless told otherwise, and a coarse one may drift by some 5
    // percent of its interval; a precise one aims at the millisecond.
    QCOMPARE(w.ui.MainTimer->timerType(), Qt::PreciseTimer);
    QStringList ports;
    for (int i = 0; i < w.ui.PortSel->count(); ++i) {
        ports << w.ui.PortSel->itemText(i);
    }
    QCOMPARE(ports, QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "Network Port..."}));
    QVERIFY(!w.ui.PortSel->isEditable());
    QCOMPARE(w.ui.PortSel->toolTip(), QString("Select Communication Port"));
    // "Port:" with its mnemonic: Alt+P reaches the selector.
    QCOMPARE(w.ui.PortSelection->text(), QString("&Port:"));
    // A QLabel passes its mnemonic on only if it has a buddy. Without this link the "&P" in the
    // caption would lead nowhere, and the Alt+P step of keyboardReachesEverything would fail.
    QCOMPARE(w.ui.PortSelection->buddy(), static_cast<QWidget*>(w.ui.PortSel));
    // Compared by its end, since in the row without a device the reason for the failure comes
    // first in the tooltip.
    QVERIFY(w.ui.PortStatus->toolTip().endsWith(LineSettings()));
}

// Each menu's entries in order: object name (or "-" for a separator), caption, shortcut, shown.
void WindowTest::menuEntries_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("menuShown");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << "FileMenu"
                          << "&File" << true
                          << QStringList{"FileNew|&New|Ctrl+N|1",
                                         "FileOpen|&Open...|Ctrl+O|1",
                                         "FileClose|Close||1",
                                         "-|||1",
                                         "FileSave|&Save|Ctrl+S|1",
                                         "FileSaveAs|&Save As...|F12|1",
                                         "-|||1",
                                         "FileExit|E&xit||1"};
    QTest::newRow("Operation") << "Operation"
                               << "&Operation" << true
                               << QStringList{"OperationProgram|&Program|Ctrl+P|1",
                                              "OperationWrite|&Write|Ctrl+W|1",
                                              "OperationRead|&Read|Ctrl+R|1",
                                              "OperationErase|&Erase|Ctrl+E|1",
                                              "OperationVerify|&Verify|Ctrl+V|1",
                                              "-|||1",
                                              "OperationDownloadRoutines|Download Memory Routines|Ctrl+M|1",
                                              "OperationReadMemoryRoutines|Read Memory Routines||1",
                                              "OperationVerifyMemoryRoutines|Verify Memory Routines||1",
                                              "-|||1",
                                              "OperationPrimaryMemory|Primary Memory||0",
                                              "OperationSecondaryMemory|Seconday Memory||0",
                                              "-|||1",
                                              "VerificationResults1|Verification Results||1",
                                              "PrimarySecondayMemorySeperator|||0",
                                              "OperationAbort|Abort|Ctrl+A|1"};
    QTest::newRow("Tools") << "Tools"
                           << "&Tools" << false
                           << QStringList{"ToolsExecute|Execute|Ctrl+X|1", "ToolsTest|Test|Ctrl+T|1"};
    QTest::newRow("Help") << "Help"
                          << "&Help" << true << QStringList{"HelpAbout|&About...||1"};
}

void WindowTest::menuEntries() {
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(bool, menuShown);
    QFETCH(QStringList, entries);
    Window w;
    // findChild searches the menu bar's descendants by object name, so the test depends on that
    // name and not on the menu's position.
    auto* found = w.form->menuBar()->findChild<QMenu*>(menu);
    QVERIFY(found != nullptr);
    QCOMPARE(found->title(), title);
    // A QMenu is itself visible only while it is popped up; whether it stands in the bar is told
    // by its menuAction. Tools is hidden there although both of its entries count as visible, and
    // hiddenToolsShortcuts uses their shortcuts.
    QCOMPARE(found->menuAction()->isVisible(), menuShown);
    QStringList got;
    for (QAction* action : found->actions()) {
        // A separator without an object name becomes "-", giving "-|||1". One that has a name
        // keeps it, as the hidden separator near the end of the Operation menu does.
        const QString name =
            action->isSeparator() && action->objectName().isEmpty() ? "-" : action->objectName();
        // The four values go into one arg() call, which fills all the places in a single pass, so
        // a caption could not be mistaken for a place marker. The exit entry, which has no
        // shortcut, becomes "FileExit|E&xit||1".
        got << QString("%1|%2|%3|%4")
                   .arg(name, action->isSeparator() ? QString() : action->text(),
                        action->shortcut().toString(), action->isVisible() ? "1" : "0");
    }
    QCOMPARE(got, entries);
    QCOMPARE(w.form->menuBar()->objectName(), QString("SDIAppMenu"));
}

void WindowTest::toolbarButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("queues"); // the operation a click stores; -1: a file command
    QTest::newRow("New") << "NewButton"
                         << "New (Ctrl+N)" << true << -1;
    QTest::newRow("Open") << "OpenButton"
                          << "Open (Ctrl+O)" << true << -1;
    QTest::newRow("Save") << "SaveButton"
                          << "Save (Ctrl+S)" << true << -1;
    QTest::newRow("Program") << "ProgramButton"
                             << "Program (Ctrl+P)" << true << int(OP_PROGRAM);
    QTest::newRow("Read") << "ReadButton"
                          << "Read (Ctrl+R)" << true << int(OP_READ);
    QTest::newRow("Write") << "WriteButton"
                           << "Write (Ctrl+W)" << true << int(OP_WRITE);
    QTest::newRow("Verify") << "VerifyButton"
                            << "Verify (Ctrl+V)" << true << int(OP_VERIFY);
    QTest::newRow("Erase") << "EraseButton"
                           << "Erase (Ctrl+E)" << true << int(OP_ERASE);
    // Abort has -1 too, although it is no file command. The button is disabled while the window is
    // idle, as startUp checks, and click() on a disabled button does nothing, so this row tests
    // only the tooltip, the visibility and the icon.
    QTest::newRow("Abort") << "AbortButton"
                           << "Abort (Ctrl+A)" << true << -1;
    QTest::newRow("Download") << "DownloadMemoryRoutinesButton"
                              << "Download Memory Routines (Ctrl+M)" << true << int(OP_DOWNLOAD_ROUTINES);
    QTest::newRow("Execute") << "ExecuteButton"
                             << "Execute (Ctrl+X)" << false << int(OP_EXECUTE);
    QTest::newRow("Test") << "TestButton"
                          << "Test (Ctrl+T)" << false << int(OP_TEST);
}

void WindowTest::toolbarButtons() {
    QFETCH(QString, name);
    QFETCH(QString, tooltip);
    QFETCH(bool, shown);
    QFETCH(int, queues);
    TempFolder dir;
    Window w({}, /*stopTimer=*/true, dir.File("Verify.dat"));
    // isVisible() is true only when the widget's parents are shown as well, so without this call
    // the rows that expect a visible button would fail.
    w.form->show();
    auto* button = w.ui.SpeedPanel->findChild<QToolButton*>(name);
    QVERIFY(button != nullptr);
    QCOMPARE(button->toolTip(), tooltip);
    QCOMPARE(button->isVisible(), shown);
    QVERIFY(!button->icon().isNull());
    if (queues >= 0) {
        button->click(); // a hidden button still carries its handler
        // No tick has run since the click, so the code is still waiting here just as the button
        // stored it. That is also why these rows need no port and no board.
        QCOMPARE(int(w.Door().CurrentOperation()), queues);
    }
}

void WindowTest::toolbarOrder() {
    Window w;
    QStringList order;
    for (QAction* entry : w.ui.SpeedPanel->actions()) {
        // actions() lists the bar's contents from left to right whether visible or not, so the
        // hidden Execute and Test buttons appear in the order as well. Separators are skipped, and
        // an entry without a widget would have no name to record.
        QWidget* widget = w.ui.SpeedPanel->widgetForAction(entry);
        if (widget != nullptr && !entry->isSeparator()) {
            order << widget->objectName();
        }
    }
    const QStringList expected{"NewButton",
                               "OpenButton",
                               "SaveButton",
                               "ProgramButton",
                               "ReadButton",
                               "WriteButton",
                               "VerifyButton",
                               "EraseButton",
                               "AbortButton",
                               "DownloadMemoryRoutinesButton",
                               "ExecuteButton",
                               "TestButton",
                               "PrimaryMemoryButton",
                               "SecondaryMemoryButton",
                               "PortPanel"};
    QCOMPARE(order, expected);
    QCOMPARE(w.ui.PrimaryMemoryButton->text(), QString("Primary OR"));
    QCOMPARE(w.ui.SecondaryMemoryButton->text(), QString("Secondary Memory"));
    QCOMPARE(w.ui.PortSel->parentWidget()->objectName(), QString("PortPanel"));
}

void WindowTest::gridLayout() {
    Window w;
    QTableView* grid = w.ui.DataGrid;
    QCOMPARE(grid->model()->columnCount(), 18);
    // The widths follow no formula, so each column is compared with its own number. Columns 1 to
    // 16 are the sixteen bytes of a row.
    const int widths[18] = {99, 37, 34, 36, 34, 34, 34, 34, 36, 35, 35, 36, 37, 34, 35, 35, 33, 276};
    for (int column = 0; column < 18; ++column) {
        QCOMPARE(grid->columnWidth(column), widths[column]);
        const QString header = grid->model()->headerData(column, Qt::Horizontal).toString();
        // The header of a byte column is its offset in the row as two hex digits: column 1 gives
        // "00", column 11 gives "0A" and column 16 gives "0F". Columns 0 and 17 have no header.
        const QString expected =
            column >= 1 && column <= 16 ? QString::asprintf("%.2X", column - 1) : QString();
        QCOMPARE(header, expected);
    }
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 20);
    QCOMPARE(grid->rowHeight(0), 20);
    QCOMPARE(grid->model()->rowCount(), 1); // one empty data row after the reset
    QVERIFY(!grid->showGrid());
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable));
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
    QVERIFY(grid->toolTip().isEmpty());

    // The system's fixed-pitch font at 13 pixels, judged by the glyphs the grid draws: every
    // digit, letter and blank of the addresses and bytes advances alike. Only a machine with no
    // such font at all keeps the system's fixed-pitch font as it is.
    const QFont font = grid->font();
    QCOMPARE(font.pixelSize(), 13);
    if (!HasEqualAdvances(font)) {
        // Reached only when the grid's font has unequal advances. Each installed family is then
        // tried in a copy of that font, so at the same 13 pixels; one that passes means the grid
        // missed a usable font, and the test fails with its name.
        for (const QString& family : QFontDatabase::families()) {
            QFont candidate = font;
            candidate.setFamilies({family});
            QVERIFY2(!HasEqualAdvances(candidate), qPrintable(family + " would have done"));
        }
        QCOMPARE(font.families(), QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    }
}

// The cells are readable in a light and in a dark theme: their text and background are one
// matching pair of the palette, also when the theme changes while the window is open.
void WindowTest::gridTheme_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("afterBuild"); // the theme changes while the window is open
    // Both palettes are made up here instead of taken from the desktop, so the expected colours
    // are the same on any machine.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    light.setColor(QPalette::HighlightedText, Qt::white);
    QTest::newRow("light") << light << false;
    QTest::newRow("dark") << dark << false;
    // The window is built under the palette the application already had and meets the dark one
    // only later. This row would catch a grid that copied its colours once at construction.
    QTest::newRow("dark after the window is built") << dark << true;
}

void WindowTest::gridTheme() {
    QFETCH(QPalette, palette);
    QFETCH(bool, afterBuild);
    const QPalette saved = QApplication::palette();
    // QCOMPARE and QVERIFY leave the function when they fail, so the application's palette is put
    // back by a destructor. The object is declared before the window and so runs after the window
    // is gone; without it the later tests would inherit this row's theme.
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{saved};
    if (!afterBuild) {
        QApplication::setPalette(palette);
    }
    TempFolder dir;
    const std::string path = dir.File("Theme.hex");
    // 64 bytes make four full rows of 16. The pixel checks below need the first row's bytes filled
    // and the view empty beneath the last row.
    QVERIFY(WriteWholeFile(path, HexText(0, ImageBytes(0, 64))));
    Window w({QString::fromStdString(path)});
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // The file named on the command line is only queued when the window is built; the ticks run
    // here load it, so there are bytes to look at.
    QVERIFY(w.RunUntilIdle(nullptr, 5));
    if (afterBuild) {
        QApplication::setPalette(palette);
    }
    QTableView* grid = w.ui.DataGrid;
    // A change of the application's palette may reach the widgets through events, so this polls
    // while the event loop runs. Once the background has arrived, the text colour can be read
    // without waiting.
    QTRY_COMPARE(grid->palette().color(QPalette::Base), palette.color(QPalette::Base));
    const QColor base = grid->palette().color(QPalette::Base);
    const QColor text = grid->palette().color(QPalette::Text);
    QCOMPARE(text, palette.color(QPalette::Text));
    QVERIFY2(ContrastRatio(text, base) >= 4.5, qPrintable(text.name() + " on " + base.name()));
    const QModelIndex cell = grid->model()->index(0, 1);
    // A colour returned by the model would take precedence over the palette and stay the same when
    // the theme changes. An invalid QVariant leaves the choice to the palette.
    QVERIFY(!cell.data(Qt::ForegroundRole).isValid()); // the model sets no colours of its own
    QVERIFY(!cell.data(Qt::BackgroundRole).isValid());

    // As drawn: the empty part of the view is the background, and the first row's bytes are
    // drawn in a colour that stands out from it.
    const QImage image = grid->viewport()->grab().toImage();
    QVERIFY(!image.isNull());
    // Four rows of 20 pixels end at 80, well above the bottom of the view, so this pixel near the
    // lower right corner belongs to no cell.
    QCOMPARE(QColor(image.pixel(image.width() - 2, image.height() - 2)), base);
    // Column 1 to column 8 of row 0, joined into one rectangle: the first eight bytes.
    const QRect firstBytes = grid->visualRect(cell).united(grid->visualRect(grid->model()->index(0, 8)));
    int readable = 0;
    for (int y = firstBytes.top(); y <= firstBytes.bottom(); ++y) {
        for (int x = firstBytes.left(); x <= firstBytes.right(); ++x) {
            // The limit is lower than the 4.5 asked of the two palette colours, because the edge
            // pixels of a smoothed glyph are a blend of text and background. Pixels below it are
            // simply not counted.
            if (ContrastRatio(QColor(image.pixel(x, y)), base) >= 3.0) {
                ++readable;
            }
        }
    }
    QVERIFY2(readable > 20, qPrintable(QString::number(readable)));
}

// The C library's numbers in German use a decimal comma, and the window's toolkit takes the
// locale from the environment: the size panel keeps the full stop.
void WindowTest::sizePanelInGerman() {
    // Declared first, so that it covers the window's whole life. Without a German locale the row
    // is skipped and not passed, since nothing would have been tested.
    GermanNumbers german;
    if (!german.Active()) {
        QSKIP("no German locale here, and none can be made (localedef and the locale sources)");
    }
    // A default-constructed QLocale is a copy of the current default, so this has to come before
    // setDefault or it would save the German one.
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TempFolder dir;
    const std::string path = dir.File("Sixteen.hex");
    // 16 * 1024 + 512 is 16896 bytes, and 16896 / 1024 is 16.5, shown with three decimals as
    // "16.500 KB". A German decimal comma would make it "16,500 KB".
    QVERIFY(WriteWholeFile(path, HexText(0, ImageBytes(0, 16 * 1024 + 512))));
    Window w({QString::fromStdString(path)});
    QVERIFY(w.RunUntilIdle(nullptr, 5));
    // The panel already holds its text, so the default goes back before the comparison, which
    // would leave the function if it failed.
    QLocale::setDefault(savedLocale);
    QCOMPARE(w.ui.StatusPanel1->text(), QString("16.500 KB"));
}

void WindowTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("no arguments") << QStringList{} << "COM1" << 19200 << "";
    // The name after /p is upper-cased first and then has to match an entry exactly. So "com3"
    // selects COM3, while "COM03" below matches nothing and COM1 stays selected, without a box.
    QTest::newRow("/pcom3 upper-cased") << QStringList{"/pcom3"} << "COM3" << 19200 << "";
    QTest::newRow("-PCOM3 dash form") << QStringList{"-PCOM3"} << "COM3" << 19200 << "";
    QTest::newRow("/pCOM7 no such port") << QStringList{"/pCOM7"} << "COM1" << 19200 << "";
    QTest::newRow("/pCOM03 not exact") << QStringList{"/pCOM03"} << "COM1" << 19200 << "";
    QTest::newRow("/p alone") << QStringList{"/p"} << "COM1" << 19200 << "";
    QTest::newRow("last /p wins") << QStringList{"/pCOM2", "/pCOM5"} << "COM5" << 19200 << "";
    // The rate is read from the leading digits and the rest is dropped: "9600x" gives 9600. With
    // no leading digit there is no rate, and usageAndBaudBoxes expects a box.
    QTest::newRow("/b9600x digits only") << QStringList{"/b9600x"} << "COM1" << 9600 << "";
    QTest::newRow("/b115200") << QStringList{"/b115200"} << "COM1" << 115200 << "";
    QTest::newRow("/x ignored") << QStringList{"/x"} << "COM1" << 19200 << "";
    QTest::newRow("first file wins") << QStringList{"First.hex", "second.hex"} << "COM1" << 19200
                                     << "First.hex";
    // Nothing after an empty argument is read: the /pCOM2 that follows has no effect and the port
    // remains COM1.
    QTest::newRow("empty argument ends the reading") << QStringList{"", "/pCOM2"} << "COM1" << 19200 << "";
}

void WindowTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, port);
    QFETCH(int, baud);
    QFETCH(QString, fileName);
    // No tick runs in this test, so the file is not opened and First.hex need not exist. It also
    // means that OP_OPEN_FILE can still be seen waiting below.
    Window w(arguments);
    QVERIFY(!w.form->EndRequested());
    QVERIFY(w.prompter.asked.empty()); // none of these shows a box
    QCOMPARE(w.ui.PortSel->currentText(), port);
    // The selector and the program's state each hold the port, and the two have to agree whether
    // the name was accepted or ignored.
    QCOMPARE(QString::fromStdString(w.Door().PortName()), port);
    QCOMPARE(w.Door().BaudRate(), baud);
    QCOMPARE(QString::fromStdString(w.Door().FileName()), fileName);
    QCOMPARE(int(w.Door().CurrentOperation()), fileName.isEmpty() ? int(OP_NONE) : int(OP_OPEN_FILE));
    // A file from the command line keeps the untitled title.
    QCOMPARE(w.form->windowTitle(), QString("Veltrane On-board Programmer - Untitled"));
}

void WindowTest::usageAndBaudBoxes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    // The usage text as it stands, then the device switch and the device behind each COMn
    // (here each named by its TARNWIK_COMn variable).
    QString usage = QString::fromUtf8(TEXT_USAGE) +
                    "\n           : /pDEVICE - To select a serial device by its path,\n"
                    "             such as /p/dev/ttyUSB0.\n\n";
    // The first arg() fills %1 with the margin, the second fills all three %2 with the number:
    // "COM3 is /nonexistent/tarnwik-com3 (TARNWIK_COM3)". Only the first line has the "Ports"
    // heading. The paths are those in force after init(), so a change there has to be made here
    // too.
    for (int i = 1; i <= 6; ++i) {
        usage += QString("%1COM%2 is /nonexistent/tarnwik-com%2 (TARNWIK_COM%2)\n")
                     .arg(i == 1 ? "     Ports : " : "           : ")
                     .arg(i);
    }
    usage += "             TARNWIK_COM1 to TARNWIK_COM6 name other devices.\n";
    const QString baud = "Invalid baud rate received.";
    QTest::newRow("/?") << QStringList{"/?"} << "TARNWIK Command Line Options" << usage;
    QTest::newRow("/h") << QStringList{"/h"} << "TARNWIK Command Line Options" << usage;
    QTest::newRow("-H") << QStringList{"-H"} << "TARNWIK Command Line Options" << usage;
    QTest::newRow("/Help") << QStringList{"/Help"} << "TARNWIK Command Line Options" << usage;
    QTest::newRow("--help") << QStringList{"--help"} << "TARNWIK Command Line Options" << usage;
    // Zero is a number but no usable rate, so it gets the same box as an argument with no number
    // at all.
    QTest::newRow("/b0") << QStringList{"/b0"} << "TARNWICK Command Line Options" << baud;
    QTest::newRow("/b no number") << QStringList{"/b"} << "TARNWICK Command Line Options" << baud;
    // A minus sign is no digit, so this counts as no number and does not become 9600.
    QTest::newRow("/b-9600") << QStringList{"/b-9600"} << "TARNWICK Command Line Options" << baud;
    QTest::newRow("/bfast") << QStringList{"/bfast"} << "TARNWICK Command Line Options" << baud;
}

void WindowTest::usageAndBaudBoxes() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    Window w(arguments);
    // The switches are read while the window is built, so by now the box has been recorded and the
    // request to end has been made, without a tick.
    QVERIFY(w.form->EndRequested());
    const auto boxes = w.prompter.Boxes();
    // Has to come before boxes[0] is used: on a mismatch QCOMPARE leaves the function, so an empty
    // list is never indexed.
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, caption);
    QCOMPARE(boxes[0].text, text);
    QVERIFY(boxes[0].box == BoxKind::Plain); // OK and no icon
    QVERIFY(w.prompter.EveryBoxAfterBeep());
    QVERIFY(w.prompter.asked[0].beep == BeepKind::Warning);
}

void WindowTest::longFileNameRefused() {
    const QString longName = QString(2048, 'a'); // one character too many
    Window w({longName, "/pCOM2"});
    QVERIFY(!w.form->EndRequested()); // the program runs on
    const auto boxes = w.prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].text.contains("longer than 2047 characters"));
    QVERIFY(boxes[0].box == BoxKind::Error);
    QVERIFY(w.prompter.EveryBoxAfterBeep());
    QVERIFY(w.Door().FileName().empty());
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_NONE)); // an empty buffer, nothing queued
    QCOMPARE(w.ui.PortSel->currentText(), QString("COM2"));   // the rest is still read

    // The other side of the limit: exactly 2047 characters are accepted without a box. No such
    // file has to exist, because the name is only stored until a tick opens it.
    const QString longest = QString(2047, 'b');
    Window fits({longest});
    QVERIFY(fits.prompter.asked.empty());
    QCOMPARE(fits.Door().FileName().size(), std::size_t(2047));
}

void WindowTest::commandLineFileLoadsWithoutPort() {
    TempFolder dir;
    const std::string path = dir.File("Start.hex");
    // 40 bytes fill two rows of 16 and half of a third, hence the 3 rows expected at the end.
    QVERIFY(WriteWholeFile(path, HexText(0, ImageBytes(0, 40))));
    Window w({QString::fromStdString(path)});
    QCOMPARE(w.ui.PortStatus->text(), QString("Not Available"));
    QVERIFY(w.RunUntilIdle(nullptr, 5));
    QVERIFY(w.prompter.asked.empty()); // the load needs no port
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Done."));
    QCOMPARE(w.ui.StatusPanel1->text(), QString("40 Bytes"));
    // commandLine makes the same check while the load is still queued; here the load is done and
    // the title must still be the untitled one.
    QCOMPARE(w.form->windowTitle(), QString("Veltrane On-board Programmer - Untitled"));
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 3);
}

// '/' begins both the switches and every absolute path: a path is a file name, not a switch.
void WindowTest::absolutePathIsFileName() {
    // The path begins with "/h", which by itself asks for the usage text. A reading that looked
    // only at the first letter would show that box and ask the program to end. The switches after
    // the path must still take effect.
    Window w({"/home/user/board.hex", "/pCOM4", "/b9600"});
    QVERIFY(!w.form->EndRequested());
    QVERIFY(w.prompter.asked.empty());
    QCOMPARE(QString::fromStdString(w.Door().FileName()), QString("/home/user/board.hex"));
    QCOMPARE(w.ui.PortSel->currentText(), QString("COM4"));
    QCOMPARE(w.Door().BaudRate(), 9600);
}

void WindowTest::hiddenToolsShortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("code");
    QTest::newRow("Ctrl+X Execute") << int(Qt::Key_X) << int(OP_EXECUTE);
    QTest::newRow("Ctrl+T Test") << int(Qt::Key_T) << int(OP_TEST);
}

void WindowTest::hiddenToolsShortcuts() {
    QFETCH(int, key);
    QFETCH(int, code);
    PtyBoard board;
    QVERIFY(board.Ok());
    PointPort(1, board.SlavePath());
    Window w;
    w.form->show();
    // Qt triggers a shortcut only in an active window, so the key press has to wait until the
    // window is active and not merely shown.
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTest::keyClick(w.form.get(), Qt::Key(key), Qt::ControlModifier);
    // The key press only stores the code, as a click on a toolbar button does; the work belongs to
    // the next tick.
    QCOMPARE(int(w.Door().CurrentOperation()), code);
    // The tick opens the port, then drops the code: no step, no box; idle at the next tick.
    QVERIFY(w.Tick(&board));
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_NONE));
    QVERIFY(w.Door().PortIsOpen());
    // The buttons are still disabled after the tick that dropped the code. Enabling them is left
    // to the idle tick that follows, which is why two ticks are run.
    QVERIFY(!w.ui.ProgramButton->isEnabled());
    QVERIFY(w.Tick(&board));
    QVERIFY(w.ui.ProgramButton->isEnabled());
    QVERIFY(w.prompter.asked.empty());
    QCOMPARE(board->FramesReceived(), std::uint64_t(0));

    // With the port gone the same request reports the port error.
    PointPortsNowhere();
    // Closed so that the next tick has to open COM1 afresh, now from a path that does not exist. A
    // port still open from the first half could hide the error.
    w.Door().ClosePort();
    QTest::keyClick(w.form.get(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(w.Tick());
    const auto boxes = w.prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QString("Command Error"));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Serial Communication error - Command aborted."));
    QCOMPARE(w.ui.PortStatus->text(), QString("Not Available"));
}

// One selection is shown in four places: two checkable menu entries and two buttons. It is changed
// once through the menu and once through a button, and each time the opposite pair has to follow
// along with Door().
void WindowTest::MemorySelection() {
    Window w;
    QVERIFY(w.ui.OperationPrimaryMemory->isChecked());
    QVERIFY(w.ui.PrimaryMemoryButton->isChecked());
    QVERIFY(!w.ui.OperationSecondaryMemory->isChecked());
    QVERIFY(w.Door().IsPrimaryMemorySelected());
    w.ui.OperationSecondaryMemory->trigger();
    QVERIFY(!w.Door().IsPrimaryMemorySelected());
    QVERIFY(w.ui.SecondaryMemoryButton->isChecked());
    QVERIFY(!w.ui.PrimaryMemoryButton->isChecked());
    QVERIFY(!w.ui.OperationPrimaryMemory->isChecked());
    w.ui.PrimaryMemoryButton->click();
    QVERIFY(w.Door().IsPrimaryMemorySelected());
    QVERIFY(w.ui.OperationPrimaryMemory->isChecked());
    QVERIFY(!w.ui.SecondaryMemoryButton->isChecked());
    // Triggering a checkable action normally toggles it. Choosing the entry that is already
    // checked must not uncheck it, or no memory would be selected.
    w.ui.OperationPrimaryMemory->trigger(); // the one already chosen stays chosen
    QVERIFY(w.ui.OperationPrimaryMemory->isChecked());
    QCOMPARE(w.Door().IsPrimaryMemorySelected(), true);
}

// Alt+P reaches the port selector and Tab goes on into the grid; in the grid Tab moves from
// cell to cell and leaves after the last one (Shift+Tab before the first), Ctrl+Tab from any
// cell; the current cell is framed in the text colour while the grid has the focus.
void WindowTest::keyboardReachesEverything() {
    TempFolder dir;
    const std::string path = dir.File("Keys.hex");
    // 48 bytes give rows 0 to 2. With 18 columns the last cell is row 2, column 17, the start of
    // the second move below.
    QVERIFY(WriteWholeFile(path, HexText(0, ImageBytes(0, 48))));
    Window w({QString::fromStdString(path)});
    QVERIFY(w.RunUntilIdle(nullptr, 5));
    w.form->show();
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTableView* grid = w.ui.DataGrid;
    QAbstractItemModel* rows = grid->model();
    // A function and not a stored pointer, because the focus has to be read again after each key.
    auto focused = [] { return QApplication::focusWidget(); };

    QTest::keyClick(w.form.get(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(focused(), static_cast<QWidget*>(w.ui.PortSel));
    QTest::keyClick(w.ui.PortSel, Qt::Key_Tab);
    QCOMPARE(focused(), static_cast<QWidget*>(grid));

    // Where a key leaves the grid, toRow and toColumn repeat the start, since the current cell
    // must not move. Shift+Tab already leaves from row 0, column 1, so column 0 is no stop on the
    // way back.
    const struct {
        const char* what;
        int row, column;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool leaves;
        int toRow, toColumn;
    } moves[] = {
        {"Tab to the next cell", 1, 5, Qt::Key_Tab, Qt::NoModifier, false, 1, 6},
        {"Tab past the last cell", 2, 17, Qt::Key_Tab, Qt::NoModifier, true, 2, 17},
        {"Shift+Tab before the first cell", 0, 1, Qt::Key_Backtab, Qt::ShiftModifier, true, 0, 1},
        {"Ctrl+Tab from any cell", 1, 5, Qt::Key_Tab, Qt::ControlModifier, true, 1, 5},
        {"Ctrl+Shift+Tab from any cell", 1, 5, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, true,
         1, 5},
    };
    for (const auto& move : moves) {
        // The move before may have taken the focus elsewhere, so focus and current cell are both
        // set again and no move depends on another.
        grid->setFocus();
        grid->setCurrentIndex(rows->index(move.row, move.column));
        QTest::keyClick(grid, move.key, move.modifiers);
        QVERIFY2((focused() != grid) == move.leaves, move.what);
        QVERIFY2(grid->currentIndex() == rows->index(move.toRow, move.toColumn), move.what);
    }

    // Focus shows: the current cell's frame, in the text colour, only while the grid has it.
    const QModelIndex cell = rows->index(1, 3);
    const QColor frame = grid->palette().color(QPalette::Text);
    // Looks down the left and right edges of the cell in a picture of the view. With rows of 20
    // pixels and 3 left out at each end, to keep clear of the corners, 14 lines are examined.
    auto framed = [&] {
        const QImage image = grid->viewport()->grab().toImage();
        const QRect r = grid->visualRect(cell);
        int drawn = 0;
        int looked = 0;
        for (int y = r.top() + 3; y <= r.bottom() - 3; ++y, ++looked) {
            // The comparison adds 1 when both edges of this line have exactly the frame's colour
            // and 0 otherwise, so drawn equals looked only for a frame without gaps.
            drawn += QColor(image.pixel(r.left(), y)) == frame && QColor(image.pixel(r.right(), y)) == frame;
        }
        // If the cell were out of sight its rectangle would be empty and both counts 0; the first
        // condition keeps that from passing as framed.
        return looked > 0 && drawn == looked;
    };
    grid->setFocus();
    grid->setCurrentIndex(cell);
    QVERIFY(framed());
    // The focus goes but the current cell stays the same, so the missing frame can only be due to
    // the focus.
    w.ui.PortSel->setFocus();
    QVERIFY(!framed());
}

void WindowTest::portSelChange_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("status");
    QTest::newRow("absent device") << false << "Not Available";
    QTest::newRow("present device") << true << "";
}

void WindowTest::portSelChange() {
    QFETCH(bool, present);
    QFETCH(QString, status);
    RawPty pty;
    if (present) {
        // COM4 is entry 3 of the selector, as its entries are counted from 0.
        PointPort(4, pty.SlavePath());
    }
    Window w;
    w.ui.PortSel->setCurrentIndex(3);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test has to emit it. The tests below that choose a device use the same pair of calls.
    Q_EMIT w.ui.PortSel->activated(3); // the user's choice
    QCOMPARE(w.ui.PortStatus->text(), status);
    QCOMPARE(w.Door().PortIsOpen(), present); // open until the next operation ends
    QCOMPARE(QString::fromStdString(w.Door().PortName()), QString("COM4"));
    QVERIFY(w.prompter.asked.empty());
}

void WindowTest::aboutBox() {
    Window w;
    QCOMPARE(w.about.windowTitle(), QString("About"));
    QCOMPARE(w.about.ProductName->text(), QString("Veltrane On board Programmer"));
    QCOMPARE(w.about.Version->text(), QString("Version 1.20.10"));
    QCOMPARE(w.about.VersionDate->text(), QString("Nov 15 2001"));
    auto* label2 = w.about.findChild<QLabel*>("Label2");
    QVERIFY(label2 != nullptr);
    QCOMPARE(label2->text(), QString("For command-line options, execute with \"/?\" as parameter."));
    auto* ok = w.about.findChild<QPushButton*>("OKButton");
    // The null check stands first, so isDefault() is never called on a button that was not found.
    QVERIFY(ok != nullptr && ok->isDefault());
    QCOMPARE(ok->text(), QString("OK"));
    w.ui.HelpAbout->trigger();
    QCOMPARE(w.prompter.asked.size(), std::size_t(1));
    // A dialog really run as modal would hold trigger() until someone closed it. The prompter
    // records the request instead, and the test reads the record.
    QVERIFY(w.prompter.asked[0].kind == Asked::MODAL);
    QCOMPARE(w.prompter.asked[0].caption, QString("AboutBox"));
}

// The About box and the results dialog open in the centre of the screen, not over the window.
void WindowTest::dialogsCentredOnTheScreen() {
    Window w;
    // With the window in the upper left corner its own centre is near 363,211, so a dialog centred
    // over the window can be told from one centred on the screen.
    w.form->move(0, 0);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QPoint centre = w.form->screen()->availableGeometry().center();
    for (QDialog* dialog : {static_cast<QDialog*>(&w.about), static_cast<QDialog*>(&w.results)}) {
        // Between the two showings the dialog is moved to 10,10. The second one fails if the
        // dialog is centred only the first time and afterwards keeps its last place.
        for (int showing = 0; showing < 2; ++showing) { // each time it is shown
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            const QPoint at = dialog->frameGeometry().center();
            // The distance is the sum of both axes. One pixel on each is allowed, because halving
            // an odd width or height has to round.
            QVERIFY2((at - centre).manhattanLength() <= 2,
                     qPrintable(dialog->objectName() + QString(" at %1,%2").arg(at.x()).arg(at.y())));
            dialog->move(10, 10);
            dialog->hide();
        }
    }
}

// A board on a USB adapter: after COM1..COM6 the selector lists it with its label; choosing it
// opens it.
void WindowTest::portListShowsDevices() {
    DeviceFolder devices;
    RawPty adapter;
    QVERIFY(adapter.Ok());
    const QString link =
        devices.Plug("usb-Veltrane_Demo_Board_Rev2_VT00000042-if00-port0", adapter.SlavePath());
    // The device that the link leads to. The label shows both, the link's name and this path.
    const QString target = QFileInfo(link).canonicalFilePath();
    Window w;
    QCOMPARE(Entries(w.ui.PortSel),
             COM_PORTS + (QStringList{"usb-Veltrane_Demo_Board_Rev2_VT00000042-if00-port0 \u2013 " + target,
                                      NETWORK_ENTRY}));
    QCOMPARE(w.ui.PortSel->currentText(), QString("COM1"));
    w.ui.PortSel->setCurrentIndex(6);
    Q_EMIT w.ui.PortSel->activated(6);
    // The port is kept under the link's path and not under the device behind it. A by-id name
    // belongs to the adapter, while the number of the device behind it may change when it is
    // plugged in again.
    QCOMPARE(QString::fromStdString(w.Door().PortName()), link);
    QCOMPARE(w.ui.PortStatus->text(), QString(""));
    QVERIFY(w.Door().PortIsOpen());
    // An exact comparison, unlike the one in startUp: after a successful open no line may stand
    // before the settings.
    QCOMPARE(w.ui.PortStatus->toolTip(), LineSettings()); // no failure to tell
    // A long label neither widens the box beyond the window nor hides the port status.
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QVERIFY(w.ui.PortStatus->isVisible());
    QVERIFY(w.ui.PortSel->isVisible());
    // The open list has to be wide enough for the whole label, even though the closed box may
    // shorten it.
    QVERIFY(w.ui.PortSel->view()->minimumWidth() >=
            QFontMetrics(w.ui.PortSel->view()->font()).horizontalAdvance(w.ui.PortSel->itemText(6)));
    // The closed selector shows the adapter's serial number, whatever else it has to elide.
    auto* selector = qobject_cast<PortSelector*>(w.ui.PortSel);
    QVERIFY(selector != nullptr);
    QVERIFY2(selector->ShownText().contains("VT00000042-if00-port0"), qPrintable(selector->ShownText()));
}

// A name made to fit keeps the serial number of a by-id name (what follows it goes first);
// any other name loses its middle; nothing shown is wider than the room.
void WindowTest::portNameElided_data() {
    QTest::addColumn<QString>("text");
    // A room given as text and measured in the same font makes the rows independent of the font's
    // real widths, which differ from machine to machine.
    QTest::addColumn<QString>("room");     // the text whose width is the room, "…" for U+2026
    QTest::addColumn<QString>("endsWith"); // empty: elided in its middle
    const QString name = "usb-Veltrane_Demo_Board_Rev2_VT00000042-if00-port0 (ttyUSB0)";
    QTest::newRow("fits whole") << name << name << name;
    QTest::newRow("maker and product elided") << name << "usb-Ve\u2026VT00000042-if00-port0 (ttyUSB0)"
                                              << "VT00000042-if00-port0 (ttyUSB0)";
    QTest::newRow("then what follows the name") << name << "usb\u2026VT00000042-if00-port0"
                                                << "VT00000042-if00-port0";
    // The room is too small for the whole serial number, so keeping it is given up and the name
    // loses its middle like any other.
    QTest::newRow("too narrow for the serial number") << name << "usb-Vel\u2026T00"
                                                      << "";
    QTest::newRow("no serial number") << "ttyUSB0 \u2013 FT232R USB UART, Maker of Adapters"
                                      << "ttyUSB0 \u2013 FT\u2026ters"
                                      << "";
}

void WindowTest::portNameElided() {
    QFETCH(QString, text);
    QFETCH(QString, room);
    QFETCH(QString, endsWith);
    Window w;
    const QFontMetrics metrics(w.ui.PortSel->font());
    // One pixel more than the measured text, so a name exactly as wide as the room still fits.
    const int width = metrics.horizontalAdvance(room) + 1;
    const QString shown = ElidePortName(text, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    // This case has to come first: a name that fits whole also has a non-empty endsWith and would
    // otherwise be asked for an ellipsis it must not have.
    if (endsWith == text) {
        QCOMPARE(shown, text);
    } else if (!endsWith.isEmpty()) {
        // Only the "us" at the start is required, because how many letters remain before the
        // ellipsis depends on the font. What follows the ellipsis has to match to the last
        // character.
        QVERIFY2(shown.endsWith(endsWith) && shown.startsWith("us") && shown.contains(QChar(0x2026)),
                 qPrintable(shown));
    } else {
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.at(0) == text.at(0) && shown.back() == text.back(),
                 qPrintable(shown));
    }
}

// Opening the list brings it up to date: an adapter plugged in appears; the chosen one pulled
// out stays chosen and shows "Not Available" (no other port is opened in its stead).
void WindowTest::portListRefreshedOnOpen() {
    DeviceFolder devices;
    RawPty first;
    RawPty second;
    Window w;
    w.form->show();
    QCOMPARE(Entries(w.ui.PortSel), COM_PORTS + QStringList(NETWORK_ENTRY));
    // With the main timer stopped no tick runs by itself, so the new entry has to come from
    // opening the list.
    w.ui.MainTimer->stop();
    const QString plugged = devices.Plug("ttyACM7", first.SlavePath());
    w.ui.PortSel->showPopup();
    w.ui.PortSel->hidePopup();
    QCOMPARE(w.ui.PortSel->count(), 8);
    QVERIFY(w.ui.PortSel->itemText(6).startsWith("ttyACM7 \u2013 "));
    w.ui.PortSel->setCurrentIndex(6);
    Q_EMIT w.ui.PortSel->activated(6);
    QCOMPARE(w.ui.PortStatus->text(), QString(""));
    // Let go before the device is removed, so the status expected below comes from the refresh of
    // the list and not from a failure on an open port.
    w.Door().ClosePort();

    const QString chosen = w.ui.PortSel->currentText();
    QVERIFY(QFile::remove(plugged));
    // A different adapter appears in the same refresh in which the chosen one is gone. It may be
    // listed, but the selection must not slide over to it.
    devices.Plug("ttyACM8", second.SlavePath());
    w.ui.PortSel->showPopup();
    w.ui.PortSel->hidePopup();
    QCOMPARE(w.ui.PortSel->currentText(), chosen);
    QCOMPARE(QString::fromStdString(w.Door().PortName()), plugged);
    QCOMPARE(w.ui.PortStatus->text(), QString("Not Available"));
    QCOMPARE(w.ui.PortStatus->toolTip(), "The device is no longer present.\n" + LineSettings());
    QVERIFY(Entries(w.ui.PortSel).filter("ttyACM8").size() == 1);
    QVERIFY(w.prompter.asked.empty());
}

// While idle, the list follows devices that come and go without being opened.
void WindowTest::portListFollowsDevicesWhileIdle() {
    DeviceFolder devices;
    RawPty adapter;
    Window w;
    QCOMPARE(Entries(w.ui.PortSel), COM_PORTS + QStringList(NETWORK_ENTRY));
    const QString link = devices.Plug("ttyUSB3", adapter.SlavePath());
    // The macro keeps the event loop running while it polls, for up to 5 seconds, so the window's
    // own timing brings the list up to date. The test neither runs a tick nor opens the list.
    QTRY_COMPARE_WITH_TIMEOUT(w.ui.PortSel->count(), 8, 5000);
    QVERIFY(w.ui.PortSel->itemText(6).startsWith("ttyUSB3 \u2013 "));
    QVERIFY(QFile::remove(link));
    // This device was never chosen, so its entry goes and the count is back at 7. A chosen one
    // would stay, as in portListRefreshedOnOpen.
    QTRY_COMPARE_WITH_TIMEOUT(w.ui.PortSel->count(), 7, 5000);
}

// The chosen adapter pulled out while idle is let go and shows "Not Available"; plugged in again
// it is opened and held as choosing it does, and the status clears.
void WindowTest::chosenAdapterComesBack() {
    DeviceFolder devices;
    RawPty adapter;
    QVERIFY(adapter.Ok());
    const QString name = "usb-Veltrane_Demo_Board_VT0042-if00-port0";
    QString link = devices.Plug(name, adapter.SlavePath());
    Window w;
    QCOMPARE(w.ui.PortSel->count(), 8);
    w.ui.PortSel->setCurrentIndex(6);
    Q_EMIT w.ui.PortSel->activated(6);
    QCOMPARE(w.ui.PortStatus->text(), QString(""));
    QVERIFY(w.Door().PortIsOpen());

    QVERIFY(QFile::remove(link));
    QTRY_COMPARE_WITH_TIMEOUT(w.ui.PortStatus->text(), QString("Not Available"), 5000);
    // Checked at once, without waiting: by the time the status reads "Not Available" the port must
    // already have been closed.
    QVERIFY(!w.Door().PortIsOpen());
    QCOMPARE(QString::fromStdString(w.Door().PortName()), link);

    // Plugged in under the same name, and so under the same path. That path stayed the chosen port
    // while the device was away, which is how the window knows it again.
    link = devices.Plug(name, adapter.SlavePath());
    QTRY_COMPARE_WITH_TIMEOUT(w.ui.PortStatus->text(), QString(""), 5000);
    QVERIFY(w.Door().PortIsOpen());
    QCOMPARE(w.ui.PortStatus->toolTip(), LineSettings());
    // An entry's data is the device's path as bytes in the file system's encoding, separate from
    // the label it shows.
    QCOMPARE(w.ui.PortSel->currentData().toByteArray(), QFile::encodeName(link));
    // Still 8: the adapter has its old entry back and has not been added a second time.
    QCOMPARE(w.ui.PortSel->count(), 8);
    QVERIFY(w.prompter.asked.empty());
}

void WindowTest::commandLineDevicePath_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("listed"); // the device is among the listed ones
    QTest::newRow("/p with a path") << "/p" << false;
    QTest::newRow("-P with a path") << "-P" << false;
    QTest::newRow("/p with a listed device") << "/p" << true;
}

void WindowTest::commandLineDevicePath() {
    QFETCH(QString, prefix);
    QFETCH(bool, listed);
    DeviceFolder devices;
    RawPty pty;
    // The bare terminal device, which lies outside the folder of listed devices. The window has to
    // give it an entry of its own, labelled with the path alone.
    QString device = QString::fromStdString(pty.SlavePath());
    if (listed) {
        device = devices.Plug("ttyUSB0", pty.SlavePath());
    }
    // For a device /dev/pts/3 the argument reads "/p/dev/pts/3". It looks like an absolute path,
    // but must be taken as the switch and not as a file to load, unlike the path in
    // absolutePathIsFileName.
    Window w({prefix + device, "/b9600"});
    QVERIFY(w.prompter.asked.empty());
    QCOMPARE(QString::fromStdString(w.Door().PortName()), device);
    QCOMPARE(w.Door().BaudRate(), 9600);
    QCOMPARE(w.ui.PortStatus->text(), QString("")); // tested once, closed again
    QCOMPARE(w.ui.PortStatus->toolTip(), LineSettings(9600));
    QVERIFY(!w.Door().PortIsOpen());
    QCOMPARE(w.ui.PortSel->count(), 8); // the device's entry, listed or of its own
    // The index is 6 in both cases, since the entry follows the six COM ports whether the device
    // was listed or added for the switch.
    QCOMPARE(w.ui.PortSel->currentIndex(), 6);
    QCOMPARE(w.ui.PortSel->currentData().toByteArray(), QFile::encodeName(device));
    QCOMPARE(w.ui.PortSel->currentText(),
             listed ? "ttyUSB0 \u2013 " + QFileInfo(device).canonicalFilePath() : device);
    // Bringing the list up to date keeps it: the device is there, listed or not.
    w.ui.PortSel->showPopup();
    // Opening the list rebuilds what it shows from the devices present. An unlisted device is not
    // among those found, so this is where its entry could get lost.
    w.ui.PortSel->hidePopup();
    QCOMPARE(w.ui.PortStatus->text(), QString(""));
    QCOMPARE(w.ui.PortSel->currentData().toByteArray(), QFile::encodeName(device));
    QCOMPARE(w.ui.PortSel->count(), 8);
}

// A port that cannot be opened says why: in the status's tooltip always, and after the error
// box's text when the user can put it right (no permission: the group to join; held by another
// program).
void WindowTest::portReasons_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("no permission") << "permission";
    QTest::newRow("held by another program") << "busy";
    QTest::newRow("no such device") << "missing";
}

void WindowTest::portReasons() {
    QFETCH(QString, cause);
    RawPty pty;
    QVERIFY(pty.Ok());
    const std::string device = cause == "missing" ? "/nonexistent/tarnwik-com1" : pty.SlavePath();
    PointPort(1, device);
    // Declared outside the if so that it holds the device to the end of the test; inside, it would
    // be destroyed before the window tried the port.
    CSerial holder;
    if (cause == "busy") {
        QVERIFY(holder.Open(device.c_str(), 19200, 8, 'N', 1.0));
    }
    QString expected;
    if (cause == "permission") {
        // Read from the device itself, since the group that owns a terminal differs between
        // systems.
        const QString group = QFileInfo(QString::fromStdString(device)).group();
        // For the group root no advice to join is expected, only the refusal; for another group
        // the text names it twice, once in the command to type.
        expected = group == "root"
                       ? "Permission denied: your user may not open " + QString::fromStdString(device) + "."
                       : "Permission denied: " + QString::fromStdString(device) + " belongs to the group \"" +
                             group + "\"; add your user to it (sudo usermod -aG " + group +
                             " $USER) and log in again.";
    } else if (cause == "busy") {
        expected = "Busy: another program holds " + QString::fromStdString(device) + ".";
    } else {
        expected = "No such device: /nonexistent/tarnwik-com1.";
    }
    TempFolder dir;
    std::unique_ptr<Window> w;
    {
        // The refusal lasts only for this block: the window's first test of the port, the click
        // and the tick. The window is declared outside it, so the checks that follow can read the
        // box with access restored.
        std::unique_ptr<DeniedAccess> denied;
        if (cause == "permission") {
            denied = std::make_unique<DeniedAccess>(device);
            QVERIFY(denied->Ok());
        }
        w = std::make_unique<Window>(QStringList{}, /*stopTimer=*/true, dir.File("Verify.dat"));
        QCOMPARE(w->ui.PortStatus->text(), QString("Not Available"));
        QCOMPARE(w->ui.PortStatus->toolTip(), expected + "\n" + LineSettings());
        // The click queues the erase and the tick tries to open the port for it. That second
        // failure is the one that shows a box; the first, while the window was built, only set the
        // status.
        w->ui.EraseButton->click();
        w->Tick();
    }
    const auto boxes = w->prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    const QString text = "Selected serial port is not available.Make sure that selected port is present and "
                         "board is connected to it.";
    QCOMPARE(boxes[0].text, cause == "missing" ? text : text + "\n\n" + expected);
    QCOMPARE(w->ui.StatusPanel0->text(), QString("Serial Communication error - Command aborted."));
    // Checked again because the port was tried a second time: the tooltip must still hold the
    // reason once, not twice.
    QCOMPARE(w->ui.PortStatus->toolTip(), expected + "\n" + LineSettings());
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file; without it the class's meta-object
// code would be missing at link time.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
