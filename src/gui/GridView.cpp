// The grid's view with its fixed address column.
#include "GridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

constexpr int ADDRESS_COLUMN = 0;
constexpr int FIRST_BYTE_COLUMN = 1;
constexpr int FOCUS_FRAME = 2; // pixels

// Draws a cell as the style does, then frames the current one while the view has the focus.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if ((option.state & QStyle::State_HasFocus) == 0) {
            return;
        }
        painter->save();
        QPen pen(option.palette.color(QPalette::Text));
        pen.setWidth(FOCUS_FRAME);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(
            QRectF(option.rect)
                .adjusted(FOCUS_FRAME / 2.0, FOCUS_FRAME / 2.0, -FOCUS_FRAME / 2.0, -FOCUS_FRAME / 2.0));
        painter->restore();
    }
};

} // namespace

GridView::GridView(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new CellDelegate(this));
    // Pixel by pixel sideways, so that a cell is brought into view right of the address column.
    setHorizontalScrollMode(ScrollPerPixel);

    m_Addresses = new QTableView(this);
    m_Addresses->setObjectName("DataGridAddresses");
    m_Addresses->setItemDelegate(new CellDelegate(m_Addresses));
    m_Addresses->setFocusPolicy(Qt::NoFocus);
    m_Addresses->setSelectionMode(NoSelection);
    m_Addresses->setEditTriggers(NoEditTriggers);
    m_Addresses->setFrameShape(QFrame::NoFrame);
    m_Addresses->setShowGrid(false);
    m_Addresses->setWordWrap(false);
    m_Addresses->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Addresses->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Addresses->verticalHeader()->hide();
    m_Addresses->horizontalHeader()->setHighlightSections(false);
    viewport()->stackUnder(m_Addresses);

    // Up and down together, whichever of the two is scrolled (the wheel over the addresses).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_Addresses->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_Addresses->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
            &QScrollBar::setValue);
    // The addresses lay themselves out later than the grid: their range follows the grid's at
    // once, so that the grid's position always fits in it.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        m_Addresses->verticalScrollBar()->setRange(minimum, maximum);
        m_Addresses->verticalScrollBar()->setValue(verticalScrollBar()->value());
    });
    connect(m_Addresses->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { m_Addresses->verticalScrollBar()->setValue(verticalScrollBar()->value()); });
    // One width and one row height for the address column in both.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column == ADDRESS_COLUMN) {
            m_Addresses->setColumnWidth(ADDRESS_COLUMN, size);
            PlaceAddressColumn();
        }
    });
    connect(m_Addresses->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                if (column == ADDRESS_COLUMN && columnWidth(ADDRESS_COLUMN) != size) {
                    setColumnWidth(ADDRESS_COLUMN, size);
                }
            });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { m_Addresses->setRowHeight(row, size); });
}

void GridView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    m_Addresses->setModel(model);
    if (model != nullptr) {
        for (int column = 0; column < model->columnCount(); ++column) {
            m_Addresses->setColumnHidden(column, column != ADDRESS_COLUMN);
        }
    }
    m_Addresses->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_Addresses->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
    m_Addresses->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_Addresses->setVerticalScrollMode(verticalScrollMode());
    PlaceAddressColumn();
}

int GridView::Covered() const {
    return m_Addresses->isVisible() ? m_Addresses->width() : 0;
}

void GridView::PlaceAddressColumn() {
    // Over the viewport's left edge and the header above it; the same rows as the grid.
    m_Addresses->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_Addresses->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_Addresses->setGeometry(viewport()->x(), frameWidth(), columnWidth(ADDRESS_COLUMN),
                             viewport()->height() + horizontalHeader()->height());
    m_Addresses->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void GridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceAddressColumn();
}

void GridView::updateGeometries() {
    QTableView::updateGeometries();
    if (m_Addresses != nullptr) {
        PlaceAddressColumn();
    }
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QAbstractItemModel* grid = model();
    if (grid == nullptr || grid->rowCount() == 0) {
        return {};
    }
    const int lastColumn = grid->columnCount() - 1;
    const int lastRow = grid->rowCount() - 1;
    const QModelIndex current = currentIndex();
    if (action == MoveNext || action == MovePrevious) {
        // Cell by cell along the rows; past either end of the grid there is no cell, and the
        // focus moves on to the next control.
        if (!current.isValid()) {
            return grid->index(0, FIRST_BYTE_COLUMN);
        }
        const int row = current.row();
        const int column = current.column();
        if (action == MoveNext) {
            if (column < lastColumn) {
                return grid->index(row, std::max(column + 1, FIRST_BYTE_COLUMN));
            }
            return row < lastRow ? grid->index(row + 1, FIRST_BYTE_COLUMN) : QModelIndex();
        }
        if (column > FIRST_BYTE_COLUMN) {
            return grid->index(row, column - 1);
        }
        return row > 0 ? grid->index(row - 1, lastColumn) : QModelIndex();
    }
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (next.isValid() && next.column() == ADDRESS_COLUMN) {
        return grid->index(next.row(), FIRST_BYTE_COLUMN); // the addresses are no cells to stand on
    }
    return next;
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || index.column() == ADDRESS_COLUMN) {
        return;
    }
    // A cell brought into view at the left edge lies under the addresses: it moves right of them.
    const int hidden = Covered() - visualRect(index).left();
    if (hidden > 0) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
    }
}

void GridView::keyPressEvent(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier) != 0) {
        // Out of the grid from any cell.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) != 0;
        // Without Tab's moves between cells for a moment, the focus goes to the next control.
        setTabKeyNavigation(false);
        focusNextPrevChild(!back);
        setTabKeyNavigation(true);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
