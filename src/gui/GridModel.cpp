// The grid view's model over the core's DataGrid.
#include "GridModel.h"

namespace {

// The OEM code page's glyphs for the control characters and the upper half, so that every byte
// in the character column is drawn as one visible character, as the board's tools show them.
const char16_t OEM_LOW[32 + 1] = u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
// Indexed by byte - 0x80, so the order of the glyphs is the code page's own: 0x80 takes the first,
// 0xFF the last, a no-break space.
const char16_t OEM_HIGH[128 + 1] = u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
                                   u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                   u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof OEM_LOW / sizeof OEM_LOW[0] == 33);
static_assert(sizeof OEM_HIGH / sizeof OEM_HIGH[0] == 129);

} // namespace

GridModel::GridModel(Programmer& programmer, QObject* parent)
    : QAbstractTableModel(parent), m_Programmer(programmer), m_Grid(programmer.Grid()) {
    // The grid's view row 0 holds the headings, so model row r is view row r + 1 and the count is
    // one less.
    m_Rows = m_Grid.ViewRowCount() - 1;
    m_Programmer.SetGridObserver(this);
}

GridModel::~GridModel() {
    // The programmer keeps a pointer to this model and must outlive it; without this call later
    // notices would reach a destroyed object.
    m_Programmer.SetGridObserver(nullptr);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_Rows;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DataGrid::COLUMN_COUNT;
}

QString GridModel::OemText(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        // Where char is signed, 0xB0 would be -80 and take the branch for control characters with
        // a negative index.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            text.append(QChar(OEM_LOW[byte]));
        } else if (byte == 0x7F) {
            text.append(QChar(u'⌂'));
        } else if (byte >= 0x80) {
            text.append(QChar(OEM_HIGH[byte - 0x80]));
        } else {
            text.append(QChar(byte));
        }
    }
    return text;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_Rows) {
        return {};
    }
    const std::string text = m_Grid.CellText(index.row() + 1, index.column());
    // The last column carries raw bytes, which need the OEM glyphs; the others are converted as
    // Latin-1.
    if (index.column() == DataGrid::COLUMN_COUNT - 1) {
        return OemText(text);
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return {};
    }
    return QString::fromStdString(m_Grid.CellText(0, section));
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // a view only: never editable
}

// Gathered row numbers belong to the old contents, so they are dropped. The new count is set
// between begin and end, as Qt's views require.
void GridModel::GridReset() {
    m_ChangedFirst = 0;
    m_ChangedLast = -1;
    m_AddedWhileHeld = false;
    beginResetModel();
    m_Rows = m_Grid.ViewRowCount() - 1;
    endResetModel();
}

void GridModel::GridRowsChanged(int firstRow, int lastRow) {
    if (m_Hold) {
        const bool none = m_ChangedFirst > m_ChangedLast;
        // The gathered range is one span that also covers the gap: 3 to 5, then 10 to 12, gives 3
        // to 12.
        m_ChangedFirst = none ? firstRow : std::min(m_ChangedFirst, firstRow);
        m_ChangedLast = none ? lastRow : std::max(m_ChangedLast, lastRow);
        return;
    }
    ReleaseNotices();
    EmitChanged(firstRow, lastRow);
}

// With 100 rows known, a report of 99 to 104 becomes a change of 99 to 100 and an insertion of the
// rest. If all rows are new, the changed range is empty and EmitChanged drops it.
void GridModel::GridRowsAdded(int firstRow, int lastRow) {
    // Rows the view already had among those reported are rewritten rows.
    GridRowsChanged(firstRow, std::min(lastRow, m_Rows));
    if (m_Hold) {
        m_AddedWhileHeld = true;
        return;
    }
    EmitAdded();
}

void GridModel::ReleaseNotices() {
    if (m_ChangedFirst <= m_ChangedLast) {
        // Copied and cleared before the signal goes out, so that a slot calling back in does not
        // send the same range twice.
        const int first = m_ChangedFirst;
        const int last = m_ChangedLast;
        m_ChangedFirst = 0;
        m_ChangedLast = -1;
        EmitChanged(first, last);
    }
    if (m_AddedWhileHeld) {
        m_AddedWhileHeld = false;
        EmitAdded();
    }
}

void GridModel::EmitChanged(int firstRow, int lastRow) {
    // From the grid's 1-based rows to the model's 0-based ones, cut to what the view knows: of 100
    // rows, 99 to 104 becomes 98 to 99.
    const int first = std::max(firstRow - 1, 0);
    const int last = std::min(lastRow - 1, m_Rows - 1);
    if (first <= last) {
        Q_EMIT dataChanged(index(first, 0), index(last, DataGrid::COLUMN_COUNT - 1), {Qt::DisplayRole});
    }
}

void GridModel::EmitAdded() {
    // Counted from the grid, not from the notice, so that several held additions become one
    // insertion.
    const int rows = m_Grid.ViewRowCount() - 1;
    if (rows > m_Rows) {
        beginInsertRows(QModelIndex(), m_Rows, rows - 1);
        m_Rows = rows;
        endInsertRows();
    }
}
