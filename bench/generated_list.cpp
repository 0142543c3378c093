/*
 * Makes the bench's lists of generated entries and keeps them for the run. Generate draws names
 * and links line by line from one fixed-seed generator, alternating between the two strings.
 * ListOf builds each size once, on first use, and hands out a reference to the kept list. Name
 * walks the names bytes to a position, and WriteList puts both strings into a folder as its two
 * files.
 */
#include "bench/generated_list.h"

#include "bench/plain_files.h"
#include "store/list_store.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

namespace hopolo::bench {

namespace {

// One line of random text: mostly printable ASCII, about one byte in eight from 0x80 to 0xFF.
void AppendLine(std::string& out, std::mt19937_64& random, size_t shortest, size_t longest)
{
    // The length is drawn from shortest to longest inclusive: for 12 and 60 it is 12 + r % 49.
    for (size_t n = shortest + random() % (longest - shortest + 1); n > 0; --n) {
        const uint64_t r = random();
        // The low three bits pick the range, one draw in eight: 0x80 + 0..0x7F, otherwise 0x20 +
        // 0..0x5E, so never a control byte such as CR.
        out += char((r & 7) == 0 ? 0x80 + (r >> 3) % 0x80 : 0x20 + (r >> 3) % 0x5F);
    }
    out += "\r\n";
}

GeneratedList Generate(size_t entries)
{
    std::mt19937_64 random(20240301); // fixed: every run measures the same bytes
    GeneratedList list;
    list.entries = entries;
    // 38 and 74 are the mean line lengths, 36 and 72, plus the CRLF.
    list.names.reserve(entries * 38);
    list.links.reserve(entries * 74);
    for (size_t i = 0; i < entries; ++i) {
        AppendLine(list.names, random, 12, 60);
        AppendLine(list.links, random, 24, 120);
    }
    return list;
}

} // namespace

std::string GeneratedList::Name(size_t position) const
{
    size_t begin = 0;
    for (size_t i = 1; i < position; ++i)
        begin = names.find("\r\n", begin) + 2;
    return names.substr(begin, names.find("\r\n", begin) - begin);
}

const GeneratedList& ListOf(size_t entries)
{
    static std::map<size_t, std::unique_ptr<GeneratedList>> made;
    std::unique_ptr<GeneratedList>& list = made[entries];
    if (!list)
        list = std::make_unique<GeneratedList>(Generate(entries));
    return *list;
}

void WriteList(const std::filesystem::path& dir, const GeneratedList& list)
{
    WriteSynced(dir / NamesFile, list.names);
    WriteSynced(dir / LinksFile, list.links);
}

} // namespace hopolo::bench
