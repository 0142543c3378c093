#include "ui/names_list.h"

#include "platform/codepage.h"

#include <utility>

namespace hopolo {

void NamesModel::SetNames(Lines names)
{
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

int NamesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(names_.size());
}

QModelIndex NamesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || size_t(row) >= names_.size() || column != 0 || parent.isValid())
        return {};
    return createIndex(row, column);
}

QVariant NamesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return codepage::Decode(Bytes(index.row()));
    return {};
}

NamesList::NamesList(QWidget* parent) : QListView(parent), model_(new NamesModel(this))
{
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text: the view need not measure each name to lay them out.
    setUniformItemSizes(true);
    // Laying out a row costs little, but a million of them take a tenth of a second: the view
    // lays them out a batch at a time while the program waits for input, so the first rows
    // show at once and the window answers throughout.
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
}

void NamesList::SetNames(Lines names)
{
    model_->SetNames(std::move(names));
}

QString NamesList::Text(int row) const
{
    return model_->data(model_->index(row), Qt::DisplayRole).toString();
}

int NamesList::SelectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString NamesList::SelectedText() const
{
    const int row = SelectedRow();
    return row < 0 ? QString() : Text(row);
}

std::optional<std::string> NamesList::SelectedBytes() const
{
    const int row = SelectedRow();
    if (row < 0)
        return std::nullopt;
    return std::string(model_->Bytes(row));
}

QRect NamesList::RowRect(int row) const
{
    return visualRect(model_->index(row));
}

} // namespace hopolo
