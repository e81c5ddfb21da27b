// The buffer through the window: the File commands with scripted dialogs (titles, the size
// panel, the Save Error boxes, a failed save that leaves the user's file whole), the grid view
// against the core's model for typical blocks, loading while scrolling, and the verification
// results dialog.
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <sys/stat.h>

#include "FileSizeLimit.h"
#include "GridModel.h"
#include "GridView.h"
#include "GuiTestSupport.h"
#include "Programmer.h"
#include "WorkingCopy.h"

using namespace tarnwik_test;

namespace {

const QString BASE = "Veltrane On-board Programmer";

QString Cell(const Controls& f, int row, int column) {
    return f.DataGrid->model()->index(row, column).data().toString();
}

// The files of one test: an image, a second image, and names to save under.
struct Files {
    Files() {
        image = QtPath(dir.File("Image.hex"));
        other = QtPath(dir.File("Other.hex"));
        WriteWholeFile(image.toStdString(), HexText(0, ImageBytes(0, 100)));
        WriteWholeFile(other.toStdString(), HexText(0x40, ImageBytes(0x40, 5008)));
    }
    TempFolder dir;
    QString image;
    QString other;
};

// Opens a file through File > Open and lets the load run.
void OpenThroughMenu(Window& w, const QString& name) {
    w.prompter.fileNames.push_back(name);
    w.ui.FileOpen->trigger();
    w.RunUntilIdle(nullptr, 5);
}

} // namespace

class BufferTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PointPortsNowhere(); }

    void openShowsNameAtOnce();
    void openCancelled();
    void openMissingFile();
    void openLargeFileInTicks();
    void newKeepsWorkingFile();
    void closeReleasesWorkingCopy();
    void saveWritesBackWithoutAsking();
    void saveWithNoBuffer_data();
    void saveWithNoBuffer();
    void saveAs();
    void failedSaveKeepsUserFile();
    void dropOpensFile_data();
    void dropOpensFile();
    void dropRefusedWhileBusy();
    void dropRefusedWhenNotHex_data();
    void dropRefusedWhenNotHex();

    void gridBlocks_data();
    void gridBlocks();
    void gridCharacters();
    void gridGapTakesNoRows();
    void gridScrollLoadsRest();
    void gridReachesTheLastRowAtOnce();
    void addressColumnStaysInView_data();
    void addressColumnStaysInView();

    void resultsDialog_data();
    void resultsDialog();
    void resultsDialogWithoutFile();
    void resultsHeadersFit_data();
    void resultsHeadersFit();
};

void BufferTest::openShowsNameAtOnce() {
    Files files;
    Window w;
    w.prompter.fileNames.push_back(files.other);
    w.ui.OpenButton->click();
    QCOMPARE(w.form->windowTitle(), BASE + " - " + files.other); // before the load has run
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_OPEN_FILE));
    QVERIFY(w.RunUntilIdle(nullptr, 5));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Done."));
    QCOMPARE(w.ui.StatusPanel1->text(), QString("4.891 KB"));
    QCOMPARE(w.Door().Grid().LoadedRows(), 224);
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 313); // the view covers every row at once
    QCOMPARE(Cell(w.ui, 0, 0), QString("0000040"));
    QCOMPARE(Cell(w.ui, 223, 0), QString("0000e30"));
    QVERIFY(w.prompter.Boxes().empty());
}

void BufferTest::openCancelled() {
    Files files;
    Window w;
    OpenThroughMenu(w, files.image);
    w.ui.FileOpen->trigger(); // the script has no more names: cancelled
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_NONE));
    QCOMPARE(w.form->windowTitle(), BASE + " - " + files.image);
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 7);
}

void BufferTest::openMissingFile() {
    Files files;
    Window w;
    const QString missing = QtPath(files.dir.File("Missing.hex"));
    w.prompter.fileNames.push_back(missing);
    w.ui.FileOpen->trigger();
    QCOMPARE(w.form->windowTitle(), BASE + " - " + missing);
    QVERIFY(w.RunUntilIdle(nullptr, 5));
    auto boxes = w.prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QString("Command Error"));
    QCOMPARE(boxes[0].text, "Could not open file.\n" + missing + ": No such file or directory");
    QCOMPARE(w.ui.StatusPanel0->text(), "Could not open file.\n" + missing + ": No such file or directory");
    QCOMPARE(w.form->windowTitle(), BASE + " - " + missing); // keeps the chosen name
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 1);
    QCOMPARE(Cell(w.ui, 0, 0), QString());
    w.ui.FileSave->trigger(); // the name is known: no dialog
    boxes = w.prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QCOMPARE(boxes[1].caption, QString("Save Error"));
    QCOMPARE(boxes[1].text, QString("No file to save."));
    QVERIFY(w.prompter.EveryBoxAfterBeep());
}

// A large file loads over ticks with the progress bar, the window live between them; the grid
// shows the image once the whole file has been checked.
void BufferTest::openLargeFileInTicks() {
    Files files;
    const QString large = QtPath(files.dir.File("Large.hex"));
    const std::string text = HexText(0, ImageBytes(0, 30000));
    QVERIFY(WriteWholeFile(large.toStdString(), text));
    Window w;
    w.form->show();
    LoadSettings load;
    load.sliceBytes = 8192; // as a file hundreds of times larger takes in a tick
    w.Door().SetLoadSettings(load);
    w.prompter.fileNames.push_back(large);
    w.ui.FileOpen->trigger();
    int busyTicks = 0;
    QString loading;
    for (int i = 0; i < 200 && w.Door().CurrentOperation() != OP_NONE; ++i) {
        QVERIFY(w.Tick());
        if (w.Door().CurrentOperation() != OP_NONE) {
            ++busyTicks;
            QVERIFY(w.ui.ProgressBar->isVisible());
            QVERIFY(!w.ui.FileOpen->isEnabled());
            if (loading.isEmpty()) {
                loading = w.ui.ProgressBar->format();
            }
        }
    }
    QVERIFY2(busyTicks > 3, qPrintable(QString::number(busyTicks)));
    // The bar counts the file's bytes: its text names their total (in KiB, at this size).
    const QString total = QString::number(static_cast<double>(text.size()) / 1024.0, 'f', 1);
    QVERIFY2(loading.contains(" of " + total + " KiB, "), qPrintable(loading));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Done."));
    QVERIFY(w.Tick()); // the idle tick
    QVERIFY(!w.ui.ProgressBar->isVisible());
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 30000 / 16);
}

void BufferTest::newKeepsWorkingFile() {
    Files files;
    Window w;
    OpenThroughMenu(w, files.image);
    w.Inside().VerifyMismatch = true;
    w.form->EnableVerificationResults(true);
    w.ui.NewButton->click();
    w.Tick();
    QCOMPARE(w.form->windowTitle(), BASE + " - Untitled");
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Ready"));
    QCOMPARE(w.ui.StatusPanel1->text(), QString("100 Bytes")); // the working file stays open
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 1);
    QCOMPARE(w.Door().Grid().LoadedRows(), 0);
    QVERIFY(!w.ui.VerificationResults1->isEnabled());
    // Save asks for a name (New emptied it) and saves the loaded contents.
    const QString saved = QtPath(files.dir.File("Saved.hex"));
    w.prompter.fileNames.push_back(saved);
    w.ui.FileSave->trigger();
    QVERIFY(w.prompter.Boxes().empty());
    QCOMPARE(ReadWholeFile(saved.toStdString()), ReadWholeFile(files.image.toStdString()));
    QCOMPARE(w.form->windowTitle(), BASE + " - " + saved);
}

void BufferTest::closeReleasesWorkingCopy() {
    Files files;
    Window w;
    OpenThroughMenu(w, files.image);
    const std::string before = ReadWholeFile(files.image.toStdString());
    const std::string workingCopy = w.Inside().hexFile.WorkingName();
    QVERIFY(HoldsWorkingCopy(workingCopy));
    w.ui.FileClose->trigger();
    w.Tick();
    QCOMPARE(w.form->windowTitle(), BASE);
    QCOMPARE(w.ui.StatusPanel1->text(), QString("0 Bytes"));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Ready"));
    QVERIFY(!HoldsWorkingCopy(workingCopy));
    QCOMPARE(ReadWholeFile(files.image.toStdString()), before);
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 1);
}

void BufferTest::saveWritesBackWithoutAsking() {
    Files files;
    // A file with LF line ends: saving writes it back with CR LF.
    const std::string lf = ":0400000001020304F2\n:00000001FF\n";
    QVERIFY(WriteWholeFile(files.image.toStdString(), lf));
    Window w;
    OpenThroughMenu(w, files.image);
    w.ui.SaveButton->click();
    QVERIFY(w.prompter.Boxes().empty());
    for (const Asked& a : w.prompter.asked) {
        QVERIFY(a.kind != Asked::SAVE_DIALOG);
    }
    QCOMPARE(ReadWholeFile(files.image.toStdString()), std::string(":0400000001020304F2\r\n:00000001FF\r\n"));
    QCOMPARE(w.form->windowTitle(), BASE + " - " + files.image);
}

void BufferTest::saveWithNoBuffer_data() {
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("Save") << false;
    QTest::newRow("Save As") << true;
}

void BufferTest::saveWithNoBuffer() {
    QFETCH(bool, saveAs);
    Files files;
    Window w;
    const QString chosen = QtPath(files.dir.File("Nothing.hex"));
    w.prompter.fileNames.push_back(chosen);
    (saveAs ? w.ui.FileSaveAs : w.ui.FileSave)->trigger();
    const auto boxes = w.prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QString("Save Error"));
    QCOMPARE(boxes[0].text, QString("No file to save."));
    QVERIFY(boxes[0].box == BoxKind::Error);
    QVERIFY(w.prompter.EveryBoxAfterBeep());
    QCOMPARE(QString::fromStdString(w.Door().FileName()), chosen); // replaced before the save is tried
    QCOMPARE(w.form->windowTitle(), BASE + " - Untitled");         // title unchanged
    QVERIFY(!QFile::exists(chosen));
}

void BufferTest::saveAs() {
    Files files;
    Window w;
    OpenThroughMenu(w, files.image);
    const QString copy = QtPath(files.dir.File("Copy.hex"));
    w.prompter.fileNames.push_back(copy);
    w.ui.FileSaveAs->trigger();
    const auto& asked = w.prompter.asked;
    QVERIFY(asked.back().kind == Asked::SAVE_DIALOG);
    QCOMPARE(asked.back().text, files.image); // the dialog starts at the current name
    QCOMPARE(ReadWholeFile(copy.toStdString()), ReadWholeFile(files.image.toStdString()));
    QCOMPARE(w.form->windowTitle(), BASE + " - " + copy);
    w.ui.FileSaveAs->trigger(); // cancelled: nothing changes
    QCOMPARE(w.form->windowTitle(), BASE + " - " + copy);
    QVERIFY(w.prompter.Boxes().empty());
}

// The disk fills in the middle of a save: the box says so and the user's file is as it was.
void BufferTest::failedSaveKeepsUserFile() {
    Files files;
    Window w;
    OpenThroughMenu(w, files.other);
    const QString target = QtPath(files.dir.File("Precious.hex"));
    QVERIFY(WriteWholeFile(target.toStdString(), HexText(0, ImageBytes(0, 64))));
    const std::string before = ReadWholeFile(target.toStdString());
    w.prompter.fileNames.push_back(target);
    {
        FileSizeLimit full(4096); // the working copy is some 14 KB
        w.ui.FileSaveAs->trigger();
    }
    const auto boxes = w.prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QString("Save Error"));
    QCOMPARE(boxes[0].text, QString("Error saving the file.\nThe file could not be written completely."));
    QVERIFY(w.prompter.EveryBoxAfterBeep());
    QCOMPARE(ReadWholeFile(target.toStdString()), before);
    QCOMPARE(w.form->windowTitle(), BASE + " - " + files.other); // the old title stays
    QCOMPARE(QDir(QtPath(files.dir.Path())).entryList(QDir::Files | QDir::Hidden).size(), 3); // no leftovers
}

namespace {

// A drag of one local file named by its bytes, and its drop on the window; whether each was taken.
struct DropOutcome {
    bool enterAccepted;
    bool dropAccepted;
};

DropOutcome DropFile(TSDIAppForm& form, const QByteArray& path) {
    QMimeData mime;
    // The URL names the file by its bytes, as a file manager's does, valid UTF-8 or not.
    mime.setUrls({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
    const QPoint at(form.width() / 2, form.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

} // namespace

// A file dropped on the window opens as File > Open of it does: its name in the title at once,
// its rows once the next tick has loaded it. The name is taken byte for byte.
void BufferTest::dropOpensFile_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain name") << QByteArray("Dropped.hex");
    QTest::newRow("blank in the name") << QByteArray("My image.hex");
    QTest::newRow("name not valid UTF-8") << QByteArray("caf\xe9.hex");
}

void BufferTest::dropOpensFile() {
    QFETCH(QByteArray, name);
    TempFolder dir;
    const QByteArray path = QByteArray::fromStdString(dir.Path()) + "/" + name;
    QVERIFY(WriteWholeFile(path.toStdString(), HexText(0, ImageBytes(0, 40))));
    Window w;
    w.form->show();
    const DropOutcome outcome = DropFile(*w.form, path);
    QVERIFY(outcome.enterAccepted);
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(QByteArray::fromStdString(w.Door().FileName()), path);
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_OPEN_FILE));
    QVERIFY(w.form->windowTitle().startsWith(BASE + " - "));
    QVERIFY(!w.ui.VerificationResults1->isEnabled());
    QVERIFY(w.RunUntilIdle(nullptr, 5));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Done."));
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 3);
    QVERIFY(w.prompter.asked.empty());
}

// While an operation runs the File commands are off, and a drop is refused with them.
void BufferTest::dropRefusedWhileBusy() {
    Files files;
    BoardOptions silent;
    silent.faults.silent = true;
    PtyBoard board(silent);
    QVERIFY(board.Ok());
    PointPort(1, board.SlavePath());
    Window w;
    w.form->show();
    w.ui.EraseButton->click();
    QCOMPARE(DropFile(*w.form, QFile::encodeName(files.image)).dropAccepted, false); // queued
    QVERIFY(w.Tick(&board));
    QCOMPARE(w.Door().Busy(), true);
    const DropOutcome outcome = DropFile(*w.form, QFile::encodeName(files.image));
    QVERIFY(!outcome.enterAccepted);
    QVERIFY(!outcome.dropAccepted);
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_ERASE));
    QVERIFY(w.Door().FileName().empty());
    QCOMPARE(w.form->windowTitle(), BASE + " - Untitled");
}

// A dropped file that is not Intel HEX, by its name or by its first line, is refused with a
// status text and the image loaded stays; one that is opens, whatever the case of its suffix.
void BufferTest::dropRefusedWhenNotHex_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents"); // "<folder>", "<fifo>": no regular file
    QTest::addColumn<QString>("status");      // empty: it opens
    const QByteArray hex = QByteArray::fromStdString(HexText(0, ImageBytes(0, 40)));
    QTest::newRow("HEX text under another name")
        << "notes.txt" << hex << "Not opened: \"notes.txt\" is not an Intel HEX file (.hex).";
    QTest::newRow("a .hex that is text")
        << "readme.hex" << QByteArray("Hello\n:00000001FF\n")
        << "Not opened: \"readme.hex\" is not an Intel HEX file: its first line is not a record.";
    QTest::newRow("a .hex that is binary")
        << "blob.hex"
        << QByteArray("\x7f"
                      "ELF\x02\x01",
                      6)
        << "Not opened: \"blob.hex\" is not an Intel HEX file: its first line is not a record.";
    QTest::newRow("an empty .hex") << "empty.hex" << QByteArray() << "Not opened: \"empty.hex\" is empty.";
    QTest::newRow("a folder") << "folder.hex" << QByteArray("<folder>")
                              << "Not opened: \"folder.hex\" cannot be read: it is a folder.";
    QTest::newRow("a FIFO, not waited on")
        << "pipe.hex" << QByteArray("<fifo>")
        << "Not opened: \"pipe.hex\" cannot be read: it is not a regular file.";
    QTest::newRow("a blank first line")
        << "spaced.hex"
        << "\r\n" + hex
        << "Not opened: \"spaced.hex\" is not an Intel HEX file: its first line is not a record.";
    QTest::newRow("upper-case suffix") << "IMAGE.HEX" << hex << "";
}

void BufferTest::dropRefusedWhenNotHex() {
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, status);
    Files files;
    const std::string path = files.dir.File(name.toStdString());
    if (contents == "<folder>") {
        QVERIFY(QDir().mkdir(QtPath(path)));
    } else if (contents == "<fifo>") {
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    } else {
        QVERIFY(WriteWholeFile(path, contents.toStdString()));
    }
    Window w;
    w.form->show();
    OpenThroughMenu(w, files.image);
    const QString title = w.form->windowTitle();
    const int rows = w.ui.DataGrid->model()->rowCount();
    QCOMPARE(rows, 7); // the 100 bytes loaded
    const DropOutcome outcome = DropFile(*w.form, QFile::encodeName(QtPath(path)));
    QVERIFY(outcome.enterAccepted);
    if (status.isEmpty()) {
        QVERIFY(outcome.dropAccepted);
        QVERIFY(w.RunUntilIdle(nullptr, 5));
        QCOMPARE(w.ui.StatusPanel0->text(), QString("Done."));
        QCOMPARE(w.ui.DataGrid->model()->rowCount(), 3);
        return;
    }
    QVERIFY(!outcome.dropAccepted);
    QCOMPARE(w.ui.StatusPanel0->text(), status);
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_NONE));
    QCOMPARE(w.form->windowTitle(), title);
    QCOMPARE(QString::fromStdString(w.Door().FileName()), files.image);
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), rows);
    QVERIFY(w.Door().HasWorkingFile());
    QVERIFY(w.prompter.Boxes().empty());
}

// Blocks shown after a reset: where their bytes, addresses and characters land in the rows.
void BufferTest::gridBlocks_data() {
    QTest::addColumn<uint>("address");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows"); // each row's 18 cells joined by '|'
    QByteArray letters;
    for (char c = 0x41; c <= 0x54; ++c) {
        letters.append(c);
    }
    QTest::newRow("20 bytes at 0")
        << 0u << letters
        << QStringList{
               "0000000|41|42|43|44|45|46|47|48|49|4A|4B|4C|4D|4E|4F|50| A B C D E F G H I J K L M N O P",
               "0000010|51|52|53|54|FF|FF|FF|FF|FF|FF|FF|FF|FF|FF|FF|FF| Q R S T" + QString(24, ' ')};
    QTest::newRow("4 bytes at 8") << 8u << QByteArray("WXYZ")
                                  << QStringList{"0000000|||||||||57|58|59|5A|FF|FF|FF|FF|" +
                                                 QString(16, ' ') + " W X Y Z" + QString(8, ' ')};
}

void BufferTest::gridBlocks() {
    QFETCH(uint, address);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    Window w;
    w.Inside().grid.ShowBlock(address, static_cast<std::int32_t>(bytes.size()),
                              reinterpret_cast<const std::uint8_t*>(bytes.constData()));
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), int(rows.size()));
    QCOMPARE(w.Door().Grid().LoadedRows(), int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        QStringList cells;
        for (int column = 0; column < 18; ++column) {
            cells << Cell(w.ui, row, column);
        }
        QCOMPARE(cells.join('|'), rows[row]);
    }
}

void BufferTest::gridCharacters() {
    Window w;
    const std::uint8_t bytes[16] = {0x00, 0xFF, 0x20, 0x01, 0xB0, 0x41, 0x7F, 0x82,
                                    0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41};
    w.Inside().grid.ShowBlock(0, 16, bytes);
    // 0x00, 0xFF and the blank take two spaces; other bytes as the board's OEM font draws them.
    QCOMPARE(Cell(w.ui, 0, 17), QString::fromUtf8("       ☺ ░ A ⌂ é A A A A A A A A"));
}

void BufferTest::gridGapTakesNoRows() {
    Window w;
    const std::vector<std::uint8_t> block = ImageBytes(0, 16);
    w.Inside().grid.ShowBlock(0x0000, 16, block.data());
    w.Inside().grid.ShowBlock(0x1000, 16, block.data());
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 2);
    QCOMPARE(Cell(w.ui, 0, 0), QString("0000000"));
    QCOMPARE(Cell(w.ui, 1, 0), QString("0001000"));
}

// 313 records: 224 rows shown at once and the view's range over all 313; the view's scrolling
// loads the rest once the top row is 25.
void BufferTest::gridScrollLoadsRest() {
    TempFolder dir;
    const QString path = QtPath(dir.File("Records.hex"));
    QVERIFY(WriteWholeFile(path.toStdString(), HexText(0, ImageBytes(0, 313 * 16))));
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    OpenThroughMenu(w, path);
    QCOMPARE(w.Door().Grid().LoadedRows(), 224);
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 313);
    QScrollBar* bar = w.ui.DataGrid->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 25); // the view has laid out its rows
    for (int top = 1; top <= 24; ++top) {
        bar->setValue(top - 1);
        QCOMPARE(w.ui.DataGrid->rowAt(0) + 1, top);
    }
    QCOMPARE(w.Door().Grid().LoadedRows(), 224); // nothing while the top row is 24 or less
    bar->setValue(24);
    QCOMPARE(w.ui.DataGrid->rowAt(0) + 1, 25);
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 313);
    QCOMPARE(w.Door().Grid().LoadedRows(), 313);
    QCOMPARE(Cell(w.ui, 312, 0), QString("0001380"));
    QCOMPARE(Cell(w.ui, 312, 1), QString::asprintf("%02X", ImageBytes(0x1380, 1)[0]));
    bar->setValue(bar->maximum());
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 313); // nothing more to load

    // Without a working file, scrolling loads nothing.
    w.ui.FileClose->trigger();
    bar->setValue(0);
    bar->setValue(bar->maximum());
    QCOMPARE(w.ui.DataGrid->model()->rowCount(), 1);
}

// A 2 MiB image: Ctrl+End right after the load shows its last row, and so does the thumb
// dragged to the bottom; Page Down from the top moves a page, not to the end of what is loaded.
void BufferTest::gridReachesTheLastRowAtOnce() {
    TempFolder dir;
    const QString path = QtPath(dir.File("Big.hex"));
    constexpr int rows = 0x200000 / 16;
    QVERIFY(WriteWholeFile(path.toStdString(), HexText(0, ImageBytes(0, 0x200000))));
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    OpenThroughMenu(w, path);
    QTableView* grid = w.ui.DataGrid;
    QCOMPARE(grid->model()->rowCount(), rows);
    QVERIFY(w.Door().Grid().LoadedRows() < 1000); // only the first blocks are shown

    // A click into the grid, as a user would, then Ctrl+End.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    QCOMPARE(grid->currentIndex().row(), 0);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid->currentIndex().row(), rows - 1);
    QTRY_COMPARE(grid->rowAt(grid->viewport()->height() - 1), rows - 1);
    QCOMPARE(Cell(w.ui, rows - 1, 0), QString("01ffff0"));
    QCOMPARE(Cell(w.ui, rows - 1, 16), QString::asprintf("%02X", ImageBytes(0x1FFFFF, 1)[0]));
    const QRect last = grid->visualRect(grid->currentIndex());
    QVERIFY(grid->viewport()->rect().intersects(last));

    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(0);
    bar->setValue(bar->maximum());
    QCOMPARE(grid->rowAt(grid->viewport()->height() - 1), rows - 1);
    QCOMPARE(Cell(w.ui, rows - 2, 0), QString("01fffe0"));

    bar->setValue(0);
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_PageDown);
    const int afterPage = grid->currentIndex().row();
    QVERIFY(afterPage > 5 && afterPage < 100);
    QCOMPARE(Cell(w.ui, afterPage, 0), QString::asprintf("%07x", afterPage * 16));
}

// The address column stays at the grid's left edge: scrolled right, after Ctrl+End, Home or a
// Tab across a row's end, the addresses of the rows in view show there, in front of the cells,
// and the current cell lies right of them; the cursor never stands on the address column.
void BufferTest::addressColumnStaysInView_data() {
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("toRow");    // -1: the last row
    QTest::addColumn<int>("toColumn"); // -1: no cell move (the view is scrolled right instead)
    const int none = int(Qt::NoModifier);
    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("scrolled right") << 3 << 1 << 0 << none << 3 << -1;
    QTest::newRow("Ctrl+End") << 0 << 1 << int(Qt::Key_End) << ctrl << -1 << 17;
    QTest::newRow("Ctrl+Home") << 40 << 17 << int(Qt::Key_Home) << ctrl << 0 << 1;
    QTest::newRow("Home") << 4 << 17 << int(Qt::Key_Home) << none << 4 << 1;
    QTest::newRow("Left from the first byte") << 4 << 1 << int(Qt::Key_Left) << none << 4 << 1;
    QTest::newRow("Tab across a row's end") << 5 << 17 << int(Qt::Key_Tab) << none << 6 << 1;
    QTest::newRow("Shift+Tab back across it") << 6 << 1 << int(Qt::Key_Backtab) << shift << 5 << 17;
}

void BufferTest::addressColumnStaysInView() {
    QFETCH(int, fromRow);
    QFETCH(int, fromColumn);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, toRow);
    QFETCH(int, toColumn);
    TempFolder dir;
    const QString path = QtPath(dir.File("Rows.hex"));
    QVERIFY(WriteWholeFile(path.toStdString(), HexText(0, ImageBytes(0, 4096))));
    Window w;
    w.form->resize(500, 300); // narrower than the grid's columns
    w.form->show();
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    OpenThroughMenu(w, path);
    auto* grid = qobject_cast<GridView*>(w.ui.DataGrid);
    QVERIFY(grid != nullptr);
    QTableView* addresses = grid->AddressColumn();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(fromRow, fromColumn));
    if (key == 0) {
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    } else {
        QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    QApplication::processEvents();
    const int lastRow = grid->model()->rowCount() - 1;
    QCOMPARE(grid->currentIndex().row(), toRow < 0 ? lastRow : toRow);
    QCOMPARE(grid->currentIndex().column(), toColumn < 0 ? fromColumn : toColumn);
    QVERIFY(grid->horizontalScrollBar()->value() > 0 || toColumn == 1 || w.form->width() > 2000);

    QVERIFY(addresses->isVisible());
    QCOMPARE(addresses->geometry().left(), grid->viewport()->geometry().left());
    QCOMPARE(addresses->width(), grid->columnWidth(0));
    const QPoint inAddresses = grid->viewport()->geometry().topLeft() + QPoint(5, 5);
    QWidget* front = grid->childAt(inAddresses);
    QVERIFY(front == addresses->viewport() || addresses->isAncestorOf(front));
    const int top = grid->rowAt(0);
    QCOMPARE(addresses->rowAt(0), top);
    QCOMPARE(addresses->model()->index(top, 0).data().toString(), QString::asprintf("%07x", top * 16));
    if (key != 0) { // a cell the cursor moved to is in view, right of the addresses
        const QRect current = grid->visualRect(grid->currentIndex());
        QVERIFY2(current.left() >= addresses->width(), qPrintable(QString::number(current.left())));
        QVERIFY(grid->viewport()->rect().intersects(current));
    }
}

void BufferTest::resultsDialog_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");
    const QStringList three{"0000120 |AB|CD", "0000200 |00|FF", "01FFFF0 |7E|7F"};
    QTest::newRow("CR LF") << QByteArray("0000120 AB CD\r\n0000200 00 FF\r\n01FFFF0 7E 7F\r\n") << three;
    QTest::newRow("LF") << QByteArray("0000120 AB CD\n0000200 00 FF\n01FFFF0 7E 7F\n") << three;
    QTest::newRow("no lines: one empty row") << QByteArray() << QStringList{"||"};
}

void BufferTest::resultsDialog() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    TempFolder dir;
    const std::string path = dir.File("Verify.dat");
    QVERIFY(WriteWholeFile(path, file.toStdString()));
    Window w({}, /*stopTimer=*/true, path);
    w.ui.VerificationResults1->setEnabled(true);
    w.ui.VerificationResults1->trigger();
    QCOMPARE(w.prompter.asked.size(), std::size_t(1));
    QCOMPARE(w.prompter.asked[0].caption, QString("VerifyResultDlg"));
    QTableWidget* table = w.results.VerifyGrid1;
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Address"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Expected Data"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("Received Data"));
    QCOMPARE(table->rowCount(), int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = table->item(row, column);
            cells << (item != nullptr ? item->text() : QString());
        }
        QCOMPARE(cells.join('|'), rows[row]);
    }
    QCOMPARE(w.results.size(), QSize(407, 179));
    QCOMPARE(w.results.windowTitle(), QString("Verification Results"));
    QCOMPARE(table->columnWidth(0), 93);
    QCOMPARE(table->columnWidth(1), 94);
    QCOMPARE(table->columnWidth(2), 82);
    QCOMPARE(table->geometry(), QRect(13, 13, 293, 144));
    QCOMPARE(w.results.OKBtn->geometry(), QRect(326, 8, 75, 25));
    QVERIFY(w.results.OKBtn->isDefault());
}

void BufferTest::resultsDialogWithoutFile() {
    TempFolder dir;
    Window w({}, /*stopTimer=*/true, dir.File("no-such/Verify.dat"));
    w.ui.VerificationResults1->setEnabled(true);
    w.ui.VerificationResults1->trigger();
    QVERIFY(w.prompter.asked.empty()); // nothing visible happens
}

// The headers fit their columns at the dialog's fixed widths, whatever the system font; a long list
// scrolls.
void BufferTest::resultsHeadersFit_data() {
    QTest::addColumn<int>("points"); // the application's font size; 0: as the system has it
    QTest::newRow("system font") << 0;
    QTest::newRow("large font") << 14;
}

void BufferTest::resultsHeadersFit() {
    QFETCH(int, points);
    const QFont saved = QApplication::font();
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{saved};
    if (points > 0) {
        QFont large = saved;
        large.setPointSize(points);
        QApplication::setFont(large);
    }
    TempFolder dir;
    const std::string path = dir.File("Verify.dat");
    std::string lines;
    for (int i = 0; i < 20; ++i) {
        lines += QString::asprintf("%.7X %.2X %.2X\n", i * 0xC0, i, 0xFF - i).toStdString();
    }
    QVERIFY(WriteWholeFile(path, lines));
    Window w({}, /*stopTimer=*/true, path);
    w.ui.VerificationResults1->setEnabled(true);
    w.ui.VerificationResults1->trigger();
    w.results.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.results));
    QTableWidget* table = w.results.VerifyGrid1;
    QHeaderView* header = table->horizontalHeader();
    const int widths[3] = {93, 94, 82};
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(table->columnWidth(column), widths[column]);
        QVERIFY2(header->sectionSizeHint(column) <= widths[column],
                 qPrintable(table->horizontalHeaderItem(column)->text()));
        const QFontMetrics metrics(header->font());
        QVERIFY(metrics.horizontalAdvance(table->horizontalHeaderItem(column)->text()) < widths[column]);
    }
    QCOMPARE(table->rowCount(), 20);
    QVERIFY(table->verticalScrollBar()->isVisible());
    QVERIFY(table->verticalScrollBar()->maximum() > 0);
    QCOMPARE(w.results.size(), QSize(407, 179));
    QCOMPARE(table->geometry(), QRect(13, 13, 293, 144));
    w.results.hide();
}

QTEST_MAIN(BufferTest)
#include "BufferTest.moc"
