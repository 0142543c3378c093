/*
 * Keeps the list as two plain vectors of names and links that mirror the two list files, so the
 * tests can check the files against what they must hold. ReadModel splits each file on CR LF, and
 * NamesBytes and LinksBytes join lines back the same way, so models compare with ==. Entries are
 * addressed by name, link and occurrence: Entry builds that address and IndexOf resolves it.
 * MakeChange draws a change from a seed, a step number and the current model, and ListChange
 * applies the same change to a store or a model.
 */
#include "list_model.h"

#include "store/list_store.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace hopolo::test {

namespace {

// Every line, the last included, ends in CR LF: {"a", "b"} gives "a\r\nb\r\n", and no lines give
// an empty string.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// Lines of a file this program wrote: each ended by CR LF, none holding a CR.
std::vector<std::string> Split(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < bytes.size()) {
        const size_t end = bytes.find("\r\n", begin);
        // Trailing bytes without CR LF throw rather than being dropped, so a cut-off last line
        // fails the test; an empty file gives no lines.
        if (end == std::string::npos)
            throw std::runtime_error("a line without CR LF: " + Shown(bytes.substr(begin)));
        lines.push_back(bytes.substr(begin, end - begin));
        begin = end + 2;
    }
    return lines;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    // Binary mode keeps every CR LF byte as written, for Split to check.
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

void ListModel::Append(const std::string& name, const std::string& link)
{
    names.push_back(name);
    links.push_back(link);
}

void ListModel::Rename(const std::string& from, const std::string& to)
{
    // Every line equal to from is renamed, not only the first.
    std::replace(names.begin(), names.end(), from, to);
}

void ListModel::Delete(const EntryRef& entry)
{
    if (const std::optional<size_t> i = IndexOf(entry)) {
        // The same index goes from both vectors, so later names keep their own links.
        names.erase(names.begin() + std::ptrdiff_t(*i));
        links.erase(links.begin() + std::ptrdiff_t(*i));
    }
}

std::string ListModel::FindLink(const EntryRef& entry) const
{
    const std::optional<size_t> i = IndexOf(entry);
    // The found index can lie past the links when the links file is the shorter one.
    return i && *i < links.size() ? links[*i] : std::string();
}

std::optional<size_t> ListModel::IndexOf(const EntryRef& entry) const
{
    std::vector<size_t> equal;
    // A name past the end of the links is matched as having an empty link.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == entry.name && (i < links.size() ? links[i] : std::string()) == entry.link)
            equal.push_back(i);
    if (equal.empty())
        return std::nullopt;
    // An occurrence past the count picks the last equal line: with equal {1, 4}, occurrence 0
    // gives 1 and occurrence 5 gives 4.
    return equal[std::min(entry.occurrence, equal.size() - 1)];
}

EntryRef ListModel::Entry(size_t i) const
{
    const auto link = [&](size_t at) { return at < links.size() ? links[at] : std::string(); };
    EntryRef entry{names[i], link(i)};
    // Occurrence counts earlier lines equal in both name and link: names {a, b, a} with links {x,
    // y, x} give Entry(2) = {a, x, 1}, which IndexOf resolves back to 2.
    for (size_t before = 0; before < i; ++before)
        entry.occurrence += names[before] == names[i] && link(before) == link(i);
    return entry;
}

std::string ListModel::NamesBytes() const { return Joined(names); }
std::string ListModel::LinksBytes() const { return Joined(links); }

ListModel ReadModel(const std::string& folder)
{
    return {Split(Slurp(folder + "/dat1.kiv")), Split(Slurp(folder + "/dat2.kiv"))};
}

std::string Shown(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        // A backslash is escaped too, so every \x in the output stands for one escaped byte; LF
        // shows as \x0A.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += char(c);
        } else {
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        }
    }
    return text;
}

std::string RandomText(std::mt19937_64& random)
{
    // The explicit length 8 keeps the NUL byte in the pool; there is no CR in it, so texts can
    // never break Split's rule.
    static const std::string pool{"ab \n\0\x80\xB4\xFF", 8};
    std::string text(std::uniform_int_distribution<size_t>(0, 3)(random), ' ');
    for (char& c : text)
        c = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
    return text;
}

void ListChange::ApplyTo(ListStore& store) const
{
    switch (kind) {
    case Kind::Append: store.AppendEntry(first, second); break;
    case Kind::Rename: store.RenameEntry(first, second); break;
    case Kind::Delete: store.DeleteEntry({first, second, occurrence}); break;
    case Kind::Import: store.ReplaceList(imported.NamesBytes(), imported.LinksBytes()); break;
    }
}

void ListChange::ApplyTo(ListModel& model) const
{
    switch (kind) {
    case Kind::Append: model.Append(first, second); break;
    case Kind::Rename: model.Rename(first, second); break;
    case Kind::Delete: model.Delete({first, second, occurrence}); break;
    case Kind::Import: model = imported; break;
    }
}

std::string ListChange::Describe() const
{
    switch (kind) {
    case Kind::Append: return "append \"" + Shown(first) + "\" \"" + Shown(second) + "\"";
    case Kind::Rename: return "rename \"" + Shown(first) + "\" to \"" + Shown(second) + "\"";
    case Kind::Delete:
        // Occurrence is shown counted from one: 0 prints "1. of them".
        return "delete \"" + Shown(first) + "\" \"" + Shown(second) + "\" (" + std::to_string(occurrence + 1) + ". of them)";
    case Kind::Import: return "import " + std::to_string(imported.names.size()) + " entries";
    }
    return {};
}

ListChange MakeChange(std::uint64_t seed, std::uint64_t k, const ListModel& now)
{
    // The engine is seeded from seed and k alone, so the change depends only on them and now.
    std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ull + k);
    // A name of the list most of the time, so that renames and deletes find something.
    auto someName = [&] {
        if (now.names.empty() || random() % 4 == 0)
            return RandomText(random);
        return now.names[random() % now.names.size()];
    };
    ListChange change;
    // Picks 0 to 3 append while there are fewer than 12 names, otherwise they fall to rename along
    // with 4 and 5; 6 to 8 delete and 9 imports.
    const unsigned pick = unsigned(random() % 10);
    if (pick < 4 && now.names.size() < 12) {
        change.kind = ListChange::Kind::Append;
        change.first = RandomText(random);
        change.second = RandomText(random);
    } else if (pick < 6) {
        change.kind = ListChange::Kind::Rename;
        change.first = someName();
        change.second = RandomText(random);
    } else if (pick < 9) {
        change.kind = ListChange::Kind::Delete;
        const EntryRef entry = now.SomeEntry(random, RandomText);
        change.first = entry.name;
        change.second = entry.link;
        change.occurrence = entry.occurrence;
    } else {
        change.kind = ListChange::Kind::Import;
        // Between zero and five entries; zero imports an empty list.
        for (size_t i = random() % 6; i > 0; --i)
            change.imported.Append(RandomText(random), RandomText(random));
    }
    return change;
}

} // namespace hopolo::test
