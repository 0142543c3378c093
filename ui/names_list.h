#pragma once

// A list box of entry names, as every window that shows the list needs one. It holds the
// names exactly as the names file does, one buffer for all of them, and turns a name into
// text only when it is drawn, so a list of any length fills in one step. Each row keeps its
// bytes and the link on its line, read with the names as one moment of the pair, so that a
// command chosen from the list acts on exactly the entry the files held, or on none.

#include "store/lines.h"
#include "store/list_store.h"

#include <QAbstractListModel>
#include <QListView>

#include <optional>
#include <string>

namespace hopolo {

class NamesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void SetList(ListLines list);
    const ListLines& List() const { return list_; }
    TextForm Form() const { return list_.names.form(); }
    std::string_view Bytes(int row) const { return list_.names[size_t(row)]; }
    // The link on row's line; empty past the end of the links.
    std::string_view LinkBytes(int row) const
    {
        return size_t(row) < list_.links.size() ? list_.links[size_t(row)] : std::string_view();
    }
    // The entry of row, addressed by its name and its link (EntryAt).
    EntryRef Entry(int row) const { return EntryAt(list_, size_t(row)); }
    // The row nearest to row around that holds name (and, when given, link beside it), or -1
    // when no row does.
    int Nearest(std::string_view name, const std::string* link, int around) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The view lays out every row through this; the base's checks take several virtual calls a row.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    ListLines list_;
};

class NamesList : public QListView {
    Q_OBJECT
public:
    explicit NamesList(QWidget* parent = nullptr);

    // Shows the names of list in file order, none selected.
    void SetList(ListLines list);
    // Shows list in place of the one shown, keeping the chosen entry chosen (else an entry of
    // its name) and the name at the top at the top, where they are still in the list (the
    // occurrence nearest its former row). A list the same as the one shown changes nothing.
    void FollowList(ListLines list);

    int count() const { return model_->rowCount(); }
    QString Text(int row) const;

    // The selected row, or -1 with none selected.
    int SelectedRow() const;
    // The selected name as shown; empty with none selected.
    QString SelectedText() const;
    // The selected name's bytes as stored; nothing with none selected.
    std::optional<std::string> SelectedBytes() const;
    // The selected entry; nothing with none selected.
    std::optional<EntryRef> SelectedEntry() const;
    // The form of the names file the names shown were read from: that of SelectedBytes.
    TextForm Form() const { return model_->Form(); }

    // The rectangle of row in the viewport's coordinates.
    QRect RowRect(int row) const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    // Brings keepTop_ to the top once the view has laid out its row; the rows of a long list
    // are laid out a batch at a time.
    void RestoreTop();
    // Tells a screen reader the name with the focus frame, and where it stands in the list,
    // after it was told that the list has the focus.
    void AnnounceCurrent();

    NamesModel* model_;
    int keepTop_ = -1; // the row to bring to the top; -1 for none
};

} // namespace hopolo
