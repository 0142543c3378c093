/*
 * Fingerprints file contents (ContentMarker, MarkOf) as a length plus two 64-bit halves, and keeps
 * short text records of pairs of a names file and a links file, each pair a PairMark of a time and
 * two such marks. EncodeRecord writes a record and seals it with a checksum line; DecodeRecord
 * accepts only a whole, unaltered record. AddChange brings a pair list up to date after a change,
 * and Judge compares the marks of a names file and a links file against a list of records to tell
 * whether the two were left together. RecordFileOf names a record's file, and IsRecordFile
 * recognises such names.
 */
#include "store/change_marks.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

namespace hopolo {

namespace {

// One mixing step: the word is folded in, the multiply carries low bits upward, and the shift
// brings high bits back down.
std::uint64_t Mix1(std::uint64_t hash, std::uint64_t word)
{
    hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
    return hash ^ (hash >> 32);
}

std::uint64_t Mix2(std::uint64_t hash, std::uint64_t word)
{
    // Differs from Mix1 by first rotating the word 29 bits and by its own multiplier and shift, so
    // odd and even lanes do not mix alike.
    hash = (hash ^ ((word << 29) | (word >> 35))) * 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 31);
}

// Eight bytes as one word, the first lowest, whatever the machine's byte order: a record made on
// one machine is read on another.
std::uint64_t LittleEndianWord(const unsigned char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

std::string Hex(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Always 16 lowercase digits with leading zeros: 255 gives "00000000000000ff". IsRecordFile
    // and DecodeRecord rely on this fixed width.
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[size_t(i)] = digits[value & 15];
    return text;
}

constexpr std::string_view Heading = "hopolo-marken 1\n";
constexpr std::string_view Closing = "ende ";

// The check of the record's own text.
std::string Checksum(std::string_view text)
{
    ContentMarker marker;
    marker.Add(text);
    // Only the first half of the fingerprint, so the closing line has a fixed length.
    return Hex(marker.Mark().fingerprint.first);
}

void PutMark(std::string& out, const ContentMark& mark)
{
    // Written as size, a space, then both halves run together as 32 digits, which
    // Read(ContentMark) splits back at digit 16.
    out += std::to_string(mark.size);
    out += ' ';
    out += Hex(mark.fingerprint.first);
    out += Hex(mark.fingerprint.second);
}

// Reads the words of one line in turn.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}

    template <typename Number>
    bool Read(Number& value, int base = 10)
    {
        const std::string_view word = Next();
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
        // The word must be non-empty and used up whole: "12x" fails, and so does the empty word
        // left by two spaces in a row.
        return !word.empty() && error == std::errc() && end == word.data() + word.size();
    }

    bool Read(ContentMark& mark)
    {
        if (!Read(mark.size))
            return false;
        const std::string_view word = Next();
        if (word.size() != 32)
            return false;
        auto half = [](std::string_view hex, std::uint64_t& into) {
            auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), into, 16);
            return error == std::errc() && end == hex.data() + hex.size();
        };
        return half(word.substr(0, 16), mark.fingerprint.first) && half(word.substr(16), mark.fingerprint.second);
    }

    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view Next()
    {
        const size_t space = rest_.find(' ');
        const std::string_view word = rest_.substr(0, space);
        // Without a further space the rest is used up, so AtEnd becomes true.
        rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space + 1);
        return word;
    }

    std::string_view rest_;
};

} // namespace

void ContentMarker::Add(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    size_ += size;
    // Bytes left from an earlier call first complete the pending block; if this call cannot fill
    // it, everything stays pending. So Add("abc") followed by Add("def") gives the same mark as
    // Add("abcdef").
    if (pendingBytes_ != 0) {
        const size_t taken = std::min(size, Block - pendingBytes_);
        std::memcpy(pending_ + pendingBytes_, bytes, taken);
        pendingBytes_ += taken;
        bytes += taken;
        size -= taken;
        if (pendingBytes_ < Block)
            return;
        Blocks(pending_, Block);
        pendingBytes_ = 0;
    }
    // Whole blocks go to the lanes at once; the rest, fewer than Block bytes, waits in pending_
    // for the next Add or for Mark.
    const size_t whole = size - size % Block;
    Blocks(bytes, whole);
    std::memcpy(pending_, bytes + whole, size - whole);
    pendingBytes_ = size - whole;
}

void ContentMarker::Blocks(const unsigned char* bytes, size_t count)
{
    // Each block gives one 8-byte word to each of the four lanes; the lanes are copied to locals
    // and stored back once after the loop.
    std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    for (size_t at = 0; at < count; at += Block) {
        a = Mix1(a, LittleEndianWord(bytes + at));
        b = Mix2(b, LittleEndianWord(bytes + at + 8));
        c = Mix1(c, LittleEndianWord(bytes + at + 16) ^ 0x5bd1e9955bd1e995ull);
        d = Mix2(d, LittleEndianWord(bytes + at + 24) ^ 0xc2b2ae3d27d4eb4full);
    }
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
}

ContentMark ContentMarker::Mark() const
{
    // The bytes after the last whole block and the length last, as they are known only at the
    // end; each lane then mixed into both halves, so that a byte anywhere changes both.
    unsigned char last[Block] = {};
    // The pending bytes are padded with zeros; mixing in the length and the pending count as well
    // keeps "a" apart from "a" followed by a zero byte.
    std::memcpy(last, pending_, pendingBytes_);
    std::uint64_t lanes[4];
    for (size_t lane = 0; lane < 4; ++lane) {
        const std::uint64_t word = LittleEndianWord(last + 8 * lane);
        lanes[lane] = lane % 2 == 0 ? Mix1(lanes_[lane], word) : Mix2(lanes_[lane], word);
    }
    std::uint64_t first = Mix1(Mix1(Mix1(Mix1(size_, lanes[0]), lanes[1]), lanes[2]), lanes[3]);
    std::uint64_t second = Mix2(Mix2(Mix2(Mix2(~size_, lanes[3]), lanes[2]), lanes[1]), lanes[0]);
    first = Mix1(first, std::uint64_t(pendingBytes_));
    second ^= second >> 29;
    return {size_, {first, second * 0x94d049bb133111ebull}};
}

ContentMark MarkOf(std::string_view bytes)
{
    ContentMarker marker;
    marker.Add(bytes);
    return marker.Mark();
}

std::string RecordFileOf(std::string_view machineId)
{
    // Salted with the program's own words, so that the name says nothing another program could
    // match with the id.
    const ContentMark mark = MarkOf("Hopolo: Aenderungen dieses Rechners\n" + std::string(machineId));
    // The same machine id always gives the same name: RecordPrefix followed by 16 hex digits.
    return std::string(RecordPrefix) + Hex(mark.fingerprint.first);
}

bool IsRecordFile(std::string_view name)
{
    // Accepts exactly what RecordFileOf makes: the prefix plus 16 lowercase hex digits. "A" to "F"
    // are refused.
    if (!name.starts_with(RecordPrefix) || name.size() != RecordPrefix.size() + 16)
        return false;
    return std::all_of(name.begin() + std::ptrdiff_t(RecordPrefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string EncodeRecord(const std::vector<PairMark>& pairs)
{
    // One line a pair: its time, then the names file's length and fingerprint, then the links
    // file's; a last line checks the text before it, so that a record cut short is none.
    std::string out(Heading);
    for (const PairMark& pair : pairs) {
        out += std::to_string(pair.time);
        out += ' ';
        PutMark(out, pair.names);
        out += ' ';
        PutMark(out, pair.links);
        out += '\n';
    }
    // The checksum covers the heading and every pair line, not the closing line.
    const std::string check = Checksum(out);
    out += Closing;
    out += check;
    out += '\n';
    return out;
}

std::optional<std::vector<PairMark>> DecodeRecord(std::string_view bytes)
{
    const size_t closingLength = Closing.size() + 16 + 1;
    // The closing line has a fixed length (Closing, 16 digits and a newline), so the body is
    // everything before it.
    if (!bytes.starts_with(Heading) || bytes.size() < Heading.size() + closingLength || bytes.back() != '\n')
        return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - closingLength);
    // A changed body, or a record cut off before its closing line, fails here.
    if (bytes.substr(body.size()) != std::string(Closing) + Checksum(body) + "\n")
        return std::nullopt;
    std::vector<PairMark> pairs;
    std::string_view rest = body.substr(Heading.size());
    // Each line must end in a newline and hold exactly five words: the time, then size and digits
    // of the names mark, then of the links mark. A record with no pair lines gives an empty list,
    // not nullopt.
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        Words words(rest.substr(0, end));
        rest.remove_prefix(end + 1);
        PairMark pair;
        if (!words.Read(pair.time) || !words.Read(pair.names) || !words.Read(pair.links) || !words.AtEnd())
            return std::nullopt;
        pairs.push_back(pair);
    }
    return pairs;
}

void AddChange(std::vector<PairMark>& pairs, const std::optional<PairMark>& began, const PairMark& left)
{
    // Each pair once, where it was last met: the pair a change began on is mostly the one the
    // change before it left.
    auto add = [&](const PairMark& pair) {
        // Any pair that SameFiles matches is dropped wherever it stands, so each pair appears
        // once, and the most recently met one is at the back.
        std::erase_if(pairs, [&](const PairMark& kept) { return kept.SameFiles(pair); });
        pairs.push_back(pair);
    };
    // Example: pairs A, B, C with began C and left D give A, B, C, D; if began and left name the
    // same files, only left stays.
    if (began)
        add(*began);
    add(left);
    // If the list is longer than PairsKept, the oldest pairs at the front are dropped.
    if (pairs.size() > PairsKept)
        pairs.erase(pairs.begin(), pairs.end() - std::ptrdiff_t(PairsKept));
}

PairVerdict Judge(const std::vector<ChangeRecord>& records, const ContentMark& names, const ContentMark& links)
{
    bool namesKnown = false;
    bool linksKnown = false;
    bool oneMachine = false; // one record knows both, though not as one pair
    for (const ChangeRecord& record : records) {
        bool hasNames = false;
        bool hasLinks = false;
        for (const PairMark& pair : record.pairs) {
            // One pair holding both marks settles it at once, even if an earlier record held them
            // only apart.
            if (pair.names == names && pair.links == links)
                return PairVerdict::Whole;
            hasNames = hasNames || pair.names == names;
            hasLinks = hasLinks || pair.links == links;
        }
        namesKnown = namesKnown || hasNames;
        linksKnown = linksKnown || hasLinks;
        oneMachine = oneMachine || (hasNames && hasLinks);
    }
    // InTransit when one record holds both marks in different pairs; Mixed when the names mark is
    // in one record and the links mark only in another; Unmarked otherwise, also when only one of
    // the two is found.
    if (oneMachine)
        return PairVerdict::InTransit;
    return namesKnown && linksKnown ? PairVerdict::Mixed : PairVerdict::Unmarked;
}

} // namespace hopolo
