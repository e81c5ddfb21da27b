// What a user's hand does to the grid while the board is being programmed: through a whole
// Write, keys, the mouse wheel and clicks on the grid change nothing (the grid is locked from
// its first tick to its last, and given back after), while during a Verify the same input moves
// the grid as it does when idle. The board, answering for real, holds the image at the end.
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include "GuiTestSupport.h"
#include "Programmer.h"

using namespace tarnwik_test;

namespace {

// Where the user is in the grid: the scroll position and the current cell.
struct GridPlace {
    int scrolled;
    int row;
    int column;
    bool operator==(const GridPlace&) const = default;
};

GridPlace PlaceOf(QTableView& grid) {
    return {grid.verticalScrollBar()->value(), grid.currentIndex().row(), grid.currentIndex().column()};
}

// A user's input on the grid: a click on a cell, a key, a turn of the wheel. Alternates
// between two cells and two directions, so that each call changes a live grid.
void HandOnTheGrid(QTableView& grid, int turn) {
    const int row = grid.rowAt(0) + 1 + turn % 2;
    const QRect cell = grid.visualRect(grid.model()->index(row, 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::keyClick(&grid, turn % 2 == 0 ? Qt::Key_PageDown : Qt::Key_Down);
    const QPointF at = grid.viewport()->rect().center();
    QWheelEvent wheel(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &wheel);
}

} // namespace

class GridLockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PointPortsNowhere(); }
    void handDuringAnOperation_data();
    void handDuringAnOperation();
};

void GridLockTest::handDuringAnOperation_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("locked");
    QTest::newRow("Write locks the grid") << int(OP_WRITE) << true;
    QTest::newRow("Verify leaves it live") << int(OP_VERIFY) << false;
}

void GridLockTest::handDuringAnOperation() {
    QFETCH(int, code);
    QFETCH(bool, locked);
    PtyBoard board;
    QVERIFY(board.Ok());
    PointPort(1, board.SlavePath());
    TempFolder dir;
    const std::string image = dir.File("Image.hex");
    const std::vector<std::uint8_t> bytes = ImageBytes(0, 16 * 1024); // 1024 rows, 86 blocks
    QVERIFY(WriteWholeFile(image, HexText(0, bytes)));
    Window w({QString::fromStdString(image)}, /*stopTimer=*/true, dir.File("Verify.dat"));
    QVERIFY(w.RunUntilIdle(&board, 10));
    if (code == OP_VERIFY) {
        board->Preset(BoardMemory::Primary, 0, bytes);
    }
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTableView& grid = *w.ui.DataGrid;

    w.Door().Request(static_cast<OperationCode>(code));
    int turns = 0;
    int moved = 0;
    for (int i = 0; i < 5000 && w.Door().CurrentOperation() != OP_NONE; ++i) {
        QVERIFY(w.Tick(&board));
        if (w.Door().CurrentOperation() == OP_NONE) {
            break; // the last block's tick; the controls come back at the next
        }
        const GridPlace before = PlaceOf(grid);
        HandOnTheGrid(grid, turns++);
        moved += PlaceOf(grid) == before ? 0 : 1;
    }
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_NONE));
    QVERIFY2(turns > 20, qPrintable(QString("only %1 ticks of the operation").arg(turns)));
    QCOMPARE(moved, locked ? 0 : turns);
    QVERIFY(w.prompter.Boxes().empty());
    QVERIFY(board->Peek(BoardMemory::Primary, 0, bytes.size()) == bytes);

    // Idle again, the same hand moves the grid.
    QVERIFY(w.Tick(&board));
    QVERIFY(grid.isEnabled());
    const GridPlace before = PlaceOf(grid);
    HandOnTheGrid(grid, turns);
    QVERIFY(!(PlaceOf(grid) == before));
}

QTEST_MAIN(GridLockTest)
#include "GridLockTest.moc"
