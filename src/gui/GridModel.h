// The grid view's model: a read-only table over the core's DataGrid, which holds the buffer's
// rows compactly; cell texts are formatted on demand, and the view is told only of the rows
// that the grid reports as reset, added or changed.
#pragma once

#include <QAbstractTableModel>

#include "Programmer.h"

class GridModel : public QAbstractTableModel, public DataGridObserver {
    Q_OBJECT
public:
    // The model of the programmer's grid, which it observes while it lives.
    explicit GridModel(Programmer& programmer, QObject* parent = nullptr);
    ~GridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void GridReset() override;
    void GridRowsChanged(int firstRow, int lastRow) override;
    void GridRowsAdded(int firstRow, int lastRow) override;

    // While held, the grid's notices of rows changed and added are gathered instead of passed
    // to the view; ReleaseNotices passes what was gathered, as one change and one insertion (a
    // reset is passed at once, and drops what was gathered). The window holds them during its
    // ticks and releases them at its own pace, so that the view does not lay itself out and
    // repaint once a block. Rows are only ever appended, so the rows the view knows stay where
    // they are while notices wait.
    void HoldNotices(bool hold) { m_Hold = hold; }
    void ReleaseNotices();

    // The character column's bytes as the board's fixed-pitch OEM font draws them.
    static QString OemText(const std::string& bytes);

private:
    void EmitChanged(int firstRow, int lastRow);
    void EmitAdded();

    Programmer& m_Programmer;
    const DataGrid& m_Grid;
    int m_Rows = 0; // data rows the view knows of
    bool m_Hold = false;
    int m_ChangedFirst = 0; // rows (1-based, inclusive) changed while held; none when first > last
    int m_ChangedLast = -1;
    bool m_AddedWhileHeld = false;
};
