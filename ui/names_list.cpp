#include "ui/names_list.h"

#include "platform/codepage.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace hopolo {

void NamesModel::SetList(ListLines list)
{
    beginResetModel();
    list_ = std::move(list);
    endResetModel();
}

int NamesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(list_.names.size());
}

int NamesModel::Nearest(std::string_view name, const std::string* link, int around) const
{
    const auto holds = [&](int row) {
        return Bytes(row) == name && (!link || LinkBytes(row) == *link);
    };
    const int count = rowCount();
    for (int below = std::min(around, count - 1), above = below + 1; below >= 0 || above < count;
         --below, ++above) {
        if (below >= 0 && holds(below))
            return below;
        if (above < count && holds(above))
            return above;
    }
    return -1;
}

QModelIndex NamesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || size_t(row) >= list_.names.size() || column != 0 || parent.isValid())
        return {};
    return createIndex(row, column);
}

QVariant NamesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return codepage::Decode(Bytes(index.row()), Form());
    return {};
}

namespace {

// Draws each name in one row as wide as the list: a name wider than that is cut short with
// "…", and its whole text shows as a tool tip. (Rows as wide as their names would give the
// list a horizontal scroll bar as wide as the name that laid out the rows.)
class NameDelegate : public QStyledItemDelegate {
public:
    explicit NameDelegate(QListView* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(list_->viewport()->width());
        return size;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // The room the style leaves for the text, against the text's own width.
        const QStyle* style = view->style();
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, view) + 1;
        if (item.fontMetrics.horizontalAdvance(item.text) + 2 * margin > room.width()) {
            QToolTip::showText(event->globalPos(), item.text, view, option.rect);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }

private:
    QListView* list_;
};

} // namespace

NamesList::NamesList(QWidget* parent) : QListView(parent), model_(new NamesModel(this))
{
    setModel(model_);
    // A screen reader says what the list holds, not only that it is a list.
    setAccessibleName(QStringLiteral("Namen"));
    setItemDelegate(new NameDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    // Laid out anew when the room changes (a vertical scroll bar coming or going).
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text: the view need not measure each name to lay them out.
    setUniformItemSizes(true);
    // Laying out a row costs little, but a million of them take a tenth of a second: the view
    // lays them out a batch at a time while the program waits for input, so the first rows
    // show at once and the window answers throughout.
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);

    // Each batch laid out widens the scroll range; the user scrolling first has the last word.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &NamesList::RestoreTop);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { keepTop_ = -1; });
}

void NamesList::SetList(ListLines list)
{
    keepTop_ = -1;
    model_->SetList(std::move(list));
}

void NamesList::FollowList(ListLines list)
{
    const ListLines& shown = model_->List();
    if (list.names.bytes() == shown.names.bytes() && list.links.bytes() == shown.links.bytes())
        return;
    const int chosenRow = SelectedRow();
    const std::optional<EntryRef> chosen = SelectedEntry();
    const int topRow = indexAt(QPoint(0, 0)).row();
    const std::string top(topRow < 0 ? std::string_view() : model_->Bytes(topRow));

    SetList(std::move(list));

    if (chosen) {
        int row = model_->Nearest(chosen->name, &chosen->link, chosenRow);
        if (row < 0)
            row = model_->Nearest(chosen->name, nullptr, chosenRow);
        if (row >= 0)
            setCurrentIndex(model_->index(row));
    }
    if (topRow > 0 && count() > 0) {
        const int row = model_->Nearest(top, nullptr, topRow);
        keepTop_ = row >= 0 ? row : std::min(topRow, count() - 1);
        RestoreTop();
    }
}

void NamesList::RestoreTop()
{
    if (keepTop_ < 0)
        return;
    const QModelIndex index = model_->index(keepTop_);
    if (!visualRect(index).isValid())
        return;
    keepTop_ = -1;
    scrollTo(index, QAbstractItemView::PositionAtTop);
}

void NamesList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The view tells of the name with the focus frame only when that name changes, and when it
    // takes the focus it does so before the focus itself is told: a screen reader then says
    // only "Namen, Liste mit 3 Einträgen", at the start, as a dialog opens, on Tab. Told once
    // the focus has been told, the name follows: "Zeitung, 1 von 3". A click chooses a name,
    // which is told anyway.
    if (event->reason() != Qt::MouseFocusReason)
        QMetaObject::invokeMethod(this, &NamesList::AnnounceCurrent, Qt::QueuedConnection);
}

void NamesList::AnnounceCurrent()
{
    if (!hasFocus())
        return;
    if (!currentIndex().isValid()) {
        // As the view gives it when it takes the focus, unless a refill took it away: the
        // first name has the focus frame, unchosen. The view tells of it as it moves there.
        if (count() > 0)
            selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
        return;
    }
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(currentIndex().row()); // every row shows, one name a row
    QAccessible::updateAccessibility(&event);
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

std::optional<EntryRef> NamesList::SelectedEntry() const
{
    const int row = SelectedRow();
    if (row < 0)
        return std::nullopt;
    return model_->Entry(row);
}

QRect NamesList::RowRect(int row) const
{
    return visualRect(model_->index(row));
}

} // namespace hopolo
