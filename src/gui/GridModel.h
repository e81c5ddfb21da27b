// The grid view's model: a read-only table over the core's DataGrid, which holds the buffer's
// rows compactly; cell texts are formatted on demand, and the view is told only of the rows
// that the grid reports as reset, added or changed.
#pragma once

#include <QAbstractTableModel>

#include "DataGrid.h"

class GridModel : public QAbstractTableModel, public DataGridObserver {
    Q_OBJECT
public:
    explicit GridModel(DataGrid& grid, QObject* parent = nullptr);
    ~GridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void GridReset() override;
    void GridRowsChanged(int firstRow, int lastRow) override;
    void GridRowsAdded(int firstRow, int lastRow) override;

    // The character column's bytes as the board's fixed-pitch OEM font draws them.
    static QString OemText(const std::string& bytes);

private:
    DataGrid& m_Grid;
    int m_Rows = 0; // data rows the view knows of
};
