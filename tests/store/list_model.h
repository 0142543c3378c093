#pragma once

// The list as plain data, to check the list files against: what they must hold after each
// change. Written for the tests, without the store's own line code, so that a fault there
// cannot hide itself.

#include "store/list_store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace hopolo::test {

struct ListModel {
    std::vector<std::string> names;
    std::vector<std::string> links;

    void Append(const std::string& name, const std::string& link);
    void Rename(const std::string& from, const std::string& to);
    // The entry goes with its own link, and no other; nothing goes when the list no longer
    // holds it.
    void Delete(const EntryRef& entry);
    // The lookup's answer: the link on the entry's line; empty when the list no longer holds
    // the entry or the links end before its line.
    std::string FindLink(const EntryRef& entry) const;

    // The index of the entry: the occurrence-th of the lines equal to it in name and link (an
    // empty link past the end of the links), or the last of them when there are fewer.
    std::optional<size_t> IndexOf(const EntryRef& entry) const;
    // The entry at index i, as a list of these names and links addresses it.
    EntryRef Entry(size_t i) const;
    // Mostly an entry of the list; now and then a name and a link it may not hold (made by
    // text), an entry as addressed from a list that had one more equal to it, or one whose link
    // was changed elsewhere.
    template <typename Text>
    EntryRef SomeEntry(std::mt19937_64& random, Text text) const
    {
        if (names.empty() || random() % 4 == 0)
            return EntryRef{text(random), text(random)};
        EntryRef entry = Entry(random() % names.size());
        if (random() % 8 == 0)
            ++entry.occurrence;
        else if (random() % 8 == 0)
            entry.link = text(random);
        return entry;
    }

    std::string NamesBytes() const;
    std::string LinksBytes() const;
    bool operator==(const ListModel&) const = default;
};

// The list the files in folder hold now, read without the store.
ListModel ReadModel(const std::string& folder);

// Text of bytes for a message: printable ASCII stays, every other byte shows as \xNN.
std::string Shown(const std::string& bytes);

// Random line texts: every byte but CR, with LF, NUL and 0x80 to 0xFF among them, short
// enough that equal names turn up often.
std::string RandomText(std::mt19937_64& random);

// One change of the kill test's loop: an append, a rename, a delete or an import.
struct ListChange {
    enum class Kind { Append, Rename, Delete, Import } kind = Kind::Append;
    std::string first;  // the name added, renamed or deleted
    std::string second; // the link added or deleted, or the new name
    ListModel imported;
    size_t occurrence = 0; // of a delete: which of the entries equal to it

    void ApplyTo(ListStore& store) const;
    void ApplyTo(ListModel& model) const;
    std::string Describe() const;
};

// Change number k of the loop that seed starts, made for the list as it is now: the same
// seed, number and list always give the same change.
ListChange MakeChange(std::uint64_t seed, std::uint64_t k, const ListModel& now);

} // namespace hopolo::test
