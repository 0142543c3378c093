#pragma once

// What a sync tool left beside the list, told at the start and whenever the list's folder
// changes: conflict copies with the entries they hold that the list lacks, offered back, and a
// list mixed from two machines' changes, offered back whole.

#include "platform/services.h"
#include "store/conflict_copies.h"
#include "store/list_store.h"

#include <functional>
#include <optional>

class QWidget;

namespace hopolo {

class ConflictOffer {
public:
    // reload: shows the list anew once an offer changed it.
    ConflictOffer(ListStore& store, Services& services, QWidget& owner, std::function<void()> reload)
        : store_(store), services_(services), owner_(owner), reload_(std::move(reload))
    {
    }

    // Looks beside the list and tells what it has not told yet; what the user declines is not
    // asked again until it changes. Never throws but for what ends the program (a change that
    // failed): what cannot be looked at now (a list held elsewhere, a copy not readable yet) is
    // looked at again when the folder next changes.
    void Look();

private:
    void Tell(const ConflictCopies& found);
    // Settles found as the user chose, telling a refusal, and shows the list anew.
    void Settle(const ConflictCopies& found, bool addBack);

    ListStore& store_;
    Services& services_;
    QWidget& owner_;
    std::function<void()> reload_;
    std::optional<ConflictCopies> told_;
    bool looking_ = false; // a look's message is open: a change meanwhile waits for it
};

} // namespace hopolo
