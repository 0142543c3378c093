#pragma once

// A list box of entry names, as every window that shows the list needs one. It holds the
// names exactly as the names file does, one buffer for all of them, and turns a name into
// text only when it is drawn, so a list of any length fills in one step. Each row keeps its
// bytes, so that a command chosen from the list acts on exactly the line the file holds.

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

    void SetNames(Lines names);
    const Lines& Names() const { return names_; }
    TextForm Form() const { return names_.form(); }
    std::string_view Bytes(int row) const { return names_[size_t(row)]; }
    // The entry of row, addressed by its name and which of the equal names it is.
    EntryRef Entry(int row) const;
    // The row holding name nearest to row around, or -1 when no row holds it.
    int Nearest(std::string_view name, int around) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The view lays out every row through this; the base's checks take several virtual calls a row.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Lines names_;
};

class NamesList : public QListView {
    Q_OBJECT
public:
    explicit NamesList(QWidget* parent = nullptr);

    // Shows names in file order, none selected.
    void SetNames(Lines names);
    // Shows names in file order in place of the names shown, keeping the chosen name chosen
    // and the name at the top at the top, where they are still in the list (the occurrence
    // nearest its former row). Names the same as those shown change nothing.
    void FollowNames(Lines names);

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
