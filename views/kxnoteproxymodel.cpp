/*
 * Wraps an SQL table so that cells are found by field name and rows are sorted by several keys.
 * setSortKeys() stores the keys and starts Qt's sort on the first; lessThan() then compares row by
 * row with values that sortValue() copies from the source on first use. Those copies are dropped
 * when the keys, the source or its contents change, and the next comparison rebuilds them. Reads
 * by field name go past the data() overrides, so they give the stored value rather than the text
 * shown.
 */
#include "views/kxnoteproxymodel.h"

#include "views/kxnotetablemodel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSqlTableModel>
#include <QSvgRenderer>

namespace {

QPixmap scaledPixmap(const QString& sPath, int nSide)
{
    return QPixmap(sPath).scaled(nSide, nSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap svgPixmap(const QString& sPath, int nSide)
{
    QPixmap pixmap(nSide, nSide);
    // Cleared first because a new pixmap's content is undefined; an unreadable picture leaves it
    // transparent.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(sPath);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

bool isNumber(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Three-way comparison of two cells: numbers by value, everything else as
// case-sensitive text; a null cell sorts before any value.
int compareCells(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // A number beside a text is compared as text too, so 10 sorts before "9".
    return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
}

} // namespace

KXNoteProxyModel::KXNoteProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_folderIcon(scaledPixmap(QStringLiteral(":/ui/ico/folder.png"), 22))
    , m_noteIcon(svgPixmap(QStringLiteral(":/ui/ico/notes.svg"), 22))
{
}

QModelIndex KXNoteProxyModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    return QSortFilterProxyModel::parent(child);
}

QVariant KXNoteProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Type 2 gets the note icon. Any other value, or a table without the field (read as 0), gets
    // the folder.
    if (role == Qt::DecorationRole)
        return fieldValue(index, QStringLiteral("type")).toInt() == 2 ? m_noteIcon : m_folderIcon;
    return QSortFilterProxyModel::data(index, role);
}

bool KXNoteProxyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    // Sent before the write, so a directly connected slot still finds the old value in the model.
    if (role == Qt::EditRole)
        emit finishEdit();
    return QSortFilterProxyModel::setData(index, value, role);
}

void KXNoteProxyModel::setSourceModel(QAbstractItemModel* source)
{
    if (!source)
        return;
    // Null for a source that is not an SQL table; each field lookup then gives -1 and selectAll()
    // returns false.
    m_sourceTable = qobject_cast<QSqlTableModel*>(source);
    // Connected before the base class connects: the cached keys are dropped before the
    // base re-sorts on the same signal.
    watchSource(source);
    beginResetModel();
    QSortFilterProxyModel::setSourceModel(source);
    endResetModel();
}

QVariant KXNoteProxyModel::extraValue(int) const
{
    return QVariant();
}

int KXNoteProxyModel::fieldIndex(const QString& sField) const
{
    return m_sourceTable ? m_sourceTable->fieldIndex(sField) : -1;
}

bool KXNoteProxyModel::selectAll()
{
    if (!m_sourceTable)
        return false;
    if (auto* table = qobject_cast<KXNoteTableModel*>(m_sourceTable))
        return table->selectAll();
    m_sourceTable->select();
    // An SQL model may load its rows in batches, so the rest is fetched here; otherwise rowCount()
    // and findRow() would cover just the first batch.
    while (m_sourceTable->canFetchMore(QModelIndex()))
        m_sourceTable->fetchMore(QModelIndex());
    return true;
}

void KXNoteProxyModel::setSortKeys(const SortKeys& keys)
{
    // Dynamic sorting keeps the rows in this order through every change and reload.
    if (keys == m_sortKeys && !keys.isEmpty() && dynamicSortFilter() && sortColumn() == keys.first().first
        && sortOrder() == keys.first().second)
        return;
    m_sortKeys = keys;
    // The cached values are laid out by the old keys, so they must go before the sorts below read
    // them.
    dropSortValues();
    // Back to the source order first, so that rows equal in every key keep it, then
    // one stable sort on the primary column; lessThan breaks its ties by the other keys.
    sort(-1);
    if (!keys.isEmpty())
        sort(keys.first().first, keys.first().second);
}

bool KXNoteProxyModel::setEditData(const QModelIndex& index, const QVariant& value)
{
    if (!index.isValid())
        return false;
    emit finishEdit();
    // Calls the base class directly; going through setData() would emit finishEdit a second time.
    return QSortFilterProxyModel::setData(index, value, Qt::EditRole);
}

QString KXNoteProxyModel::fieldText(const QModelIndex& index, const QString& sField) const
{
    return fieldValue(index, sField).toString();
}

// Searches row by row through what the filter lets pass and returns the first match, in column 0.
// It compares stored values, so the text shown for an empty title finds nothing.
QModelIndex KXNoteProxyModel::findRow(const QString& sField, const QString& sValue) const
{
    const int column = fieldIndex(sField);
    if (column < 0)
        return QModelIndex();
    for (int row = 0; row < rowCount(); ++row) {
        if (QSortFilterProxyModel::data(index(row, column), Qt::EditRole).toString() == sValue)
            return index(row, 0);
    }
    return QModelIndex();
}

void KXNoteProxyModel::onCheckStateChanged(int)
{
}

bool KXNoteProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // A sort on a column other than the first key's is left to Qt's own comparison.
    if (m_sortKeys.isEmpty() || sortColumn() != m_sortKeys.first().first)
        return QSortFilterProxyModel::lessThan(left, right);
    // Qt runs the sort in the primary key's order (a descending sort swaps the
    // arguments), so a key whose order differs from the primary one is inverted.
    const Qt::SortOrder primary = m_sortKeys.first().second;
    for (int k = 0; k < m_sortKeys.size(); ++k) {
        const int cmp = compareCells(sortValue(left.row(), k), sortValue(right.row(), k));
        if (cmp != 0)
            return (cmp < 0) == (m_sortKeys.at(k).second == primary);
    }
    // Rows equal in every key are not less than each other, which the sort requires; being stable,
    // it keeps their source order.
    return false;
}

// Reads all key cells of the source in one pass at the first comparison, since a sort compares
// each row many times. The returned reference holds only until the cache is dropped.
const QVariant& KXNoteProxyModel::sortValue(int nSourceRow, int nKey) const
{
    const int keys = m_sortKeys.size();
    if (!m_sortValuesValid) {
        const QAbstractItemModel* source = sourceModel();
        const int rows = source->rowCount();
        m_sortValues.assign(size_t(rows) * size_t(keys), QVariant());
        // Values lie row after row: with 3 keys, key 1 of row 2 is at 2 * 3 + 1 = 7.
        for (int row = 0; row < rows; ++row)
            for (int k = 0; k < keys; ++k)
                m_sortValues[size_t(row) * keys + k] = source->index(row, m_sortKeys.at(k).first).data(sortRole());
        m_sortValuesValid = true;
    }
    // Static because a reference to it is returned; a position past the cache compares as null.
    static const QVariant none;
    const size_t at = size_t(nSourceRow) * keys + nKey;
    return at < m_sortValues.size() ? m_sortValues[at] : none;
}

void KXNoteProxyModel::watchSource(QAbstractItemModel* source)
{
    // The previous source is disconnected, so its later changes no longer empty the cache built
    // from the new one.
    for (const auto& connection : m_sourceWatch)
        disconnect(connection);
    m_sourceWatch.clear();
    dropSortValues();
    auto drop = [this] { dropSortValues(); };
    // Column signals count as well as row signals, because the keys name their columns by number.
    m_sourceWatch << connect(source, &QAbstractItemModel::dataChanged, this, drop)
                  << connect(source, &QAbstractItemModel::rowsInserted, this, drop)
                  << connect(source, &QAbstractItemModel::rowsRemoved, this, drop)
                  << connect(source, &QAbstractItemModel::rowsMoved, this, drop)
                  << connect(source, &QAbstractItemModel::columnsInserted, this, drop)
                  << connect(source, &QAbstractItemModel::columnsRemoved, this, drop)
                  << connect(source, &QAbstractItemModel::columnsMoved, this, drop)
                  << connect(source, &QAbstractItemModel::layoutChanged, this, drop)
                  << connect(source, &QAbstractItemModel::modelReset, this, drop);
}

QVariant KXNoteProxyModel::fieldValue(const QModelIndex& index, const QString& sField) const
{
    const int column = fieldIndex(sField);
    if (column < 0 || !index.isValid())
        return QVariant();
    // Names the base class so that overrides of data() are bypassed; they can call this method
    // without re-entering themselves.
    return QSortFilterProxyModel::data(index.sibling(index.row(), column), Qt::EditRole);
}

QString KXNoteProxyModel::titleOrFallback(const QModelIndex& index, const QString& sField) const
{
    const QString text = fieldValue(index, sField).toString();
    return text.isEmpty() ? noTitle() : text;
}

QVariant KXNoteProxyModel::titledRowData(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const bool hasTitle = hasField(QStringLiteral("title"));
    switch (role) {
    case Qt::DisplayRole:
        return hasTitle ? QVariant(titleOrFallback(index, QStringLiteral("title"))) : rowIcon(index);
    case Qt::ToolTipRole:
        // The tooltip gives the stored title without the fallback, so an untitled row has an empty
        // one.
        return hasTitle ? fieldValue(index, QStringLiteral("title")).toString() : rowIcon(index);
    case Qt::DecorationRole:
        return rowIcon(index);
    default:
        // Named explicitly, since a virtual call would loop if a subclass's data() forwards here.
        return KXNoteProxyModel::data(index, role);
    }
}

QVariant KXNoteProxyModel::rowIcon(const QModelIndex&) const
{
    return m_noteIcon;
}

QString KXNoteProxyModel::noTitle()
{
    // The context differs from this class's name; translations are looked up under it, so changing
    // it would bring back the English text.
    return QCoreApplication::translate("KXMyNoteProxyModel", "No Title");
}
