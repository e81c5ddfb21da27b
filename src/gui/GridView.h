// The grid's view: a table of the buffer's rows whose address column stays fixed at its left
// edge (a second, narrow view of the same model lies over it and scrolls with it up and down
// only), so that scrolling right, Tab and Ctrl+End never hide the addresses. The cursor never
// stands on the address column; Tab and Shift+Tab move from cell to cell and leave the grid
// after its last cell and before its first, Ctrl+Tab and Ctrl+Shift+Tab from any cell; the
// current cell is framed while the grid has the focus, whatever the style draws.
#pragma once

#include <QTableView>

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // The view over the address column (tests).
    QTableView* AddressColumn() const { return m_Addresses; }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void PlaceAddressColumn();
    // The address column's width in the view's viewport: what it covers of the cells.
    int Covered() const;

    QTableView* m_Addresses = nullptr;
};
