#pragma once

// The list as plain data, to check the list files against: what they must hold after each
// change. Written for the tests, without the store's own line code, so that a fault there
// cannot hide itself.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hopolo {
class ListStore;
}

namespace hopolo::test {

struct ListModel {
    std::vector<std::string> names;
    std::vector<std::string> links;

    void Append(const std::string& name, const std::string& link);
    void Rename(const std::string& from, const std::string& to);
    // Every entry with this name goes, each with its own link.
    void Delete(const std::string& name);
    // The lookup's answer: the link on the line of the first equal name, or on the line of the
    // count of names when none is equal; current when there is no such line.
    std::string FindLink(const std::string& name, const std::string& current) const;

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
    std::string second; // the link added, or the new name
    ListModel imported;

    void ApplyTo(ListStore& store) const;
    void ApplyTo(ListModel& model) const;
    std::string Describe() const;
};

// Change number k of the loop that seed starts, made for the list as it is now: the same
// seed, number and list always give the same change.
ListChange MakeChange(std::uint64_t seed, std::uint64_t k, const ListModel& now);

} // namespace hopolo::test
