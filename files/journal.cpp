#include "files/journal.h"

#include <charconv>
#include <cstring>

namespace hopolo::files {

namespace {

// Layout: a first line naming the format, the kind, the number of steps and the machine, then
// one line a step whose fields are each written as "<length>:<bytes> " (names may hold any
// byte), then a last line with the fingerprint of everything before it, so that a journal cut
// short anywhere is known as such. The first format had no machine, and a step only its
// target, side, backup, existed, formerSize, size and a 64-bit fingerprint.
constexpr std::string_view AnyHeading = "hopolo-journal ";
constexpr std::string_view Heading = "hopolo-journal 2 ";
constexpr std::string_view FirstHeading = "hopolo-journal 1 ";
constexpr std::string_view Closing = "ende ";
constexpr size_t ClosingLength = Closing.size() + 16 + 1;

constexpr std::string_view KindWords[] = {"ersetzen", "anhaengen", "entfernen"};

void PutField(std::string& out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ':';
    out += field;
    out += ' ';
}

std::string Hex(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[size_t(i)] = digits[value & 15];
    return text;
}

std::string Hex(const Fingerprint& fingerprint)
{
    return Hex(fingerprint.first) + Hex(fingerprint.second);
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool Literal(std::string_view text)
    {
        if (!rest_.starts_with(text))
            return false;
        rest_.remove_prefix(text.size());
        return true;
    }

    std::optional<std::string_view> Field()
    {
        size_t length = 0;
        auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), length);
        if (error != std::errc() || end == rest_.data())
            return std::nullopt;
        rest_.remove_prefix(size_t(end - rest_.data()));
        if (!Literal(":") || rest_.size() < length + 1 || rest_[length] != ' ')
            return std::nullopt;
        std::string_view field = rest_.substr(0, length);
        rest_.remove_prefix(length + 1);
        return field;
    }

    template <typename Unsigned>
    bool Number(Unsigned& value, int base = 10)
    {
        std::optional<std::string_view> field = Field();
        if (!field || field->empty())
            return false;
        auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), value, base);
        return error == std::errc() && end == field->data() + field->size();
    }

    bool Fingerprinted(Fingerprint& value)
    {
        std::optional<std::string_view> field = Field();
        if (!field || field->size() != 32)
            return false;
        auto half = [](std::string_view hex, std::uint64_t& into) {
            auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), into, 16);
            return error == std::errc() && end == hex.data() + hex.size();
        };
        return half(field->substr(0, 16), value.first) && half(field->substr(16), value.second);
    }

    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

} // namespace

namespace {

// 64-bit FNV-1a: the check of the journal's own text, which is short.
std::uint64_t TextChecksum(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

std::uint64_t ContentHash(std::string_view bytes)
{
    // A list's content runs to megabytes and is fingerprinted on every change of both files:
    // eight bytes a step, each step mixing every bit of the word into every bit of the hash.
    auto mix = [](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
        return hash ^ (hash >> 32);
    };
    std::uint64_t hash = mix(0xcbf29ce484222325ull, bytes.size());
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = mix(hash, word);
    }
    std::uint64_t last = 0;
    if (at < bytes.size())
        std::memcpy(&last, bytes.data() + at, bytes.size() - at);
    return mix(hash, last);
}

namespace {

// Two hashes in one pass over the bytes: the first as ContentHash, the second with other
// constants and the word turned, so that no pair of contents that collides in one does in the
// other for the same reason.
class TwoHashes {
public:
    explicit TwoHashes(std::uint64_t length)
        : first_(Mix1(0xcbf29ce484222325ull, length)), second_(Mix2(0x6a09e667f3bcc909ull, ~length))
    {
    }

    void Add(std::string_view bytes)
    {
        size_t at = 0;
        for (; at + 8 <= bytes.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at, 8);
            Word(word);
        }
        std::uint64_t last = 0;
        if (at < bytes.size())
            std::memcpy(&last, bytes.data() + at, bytes.size() - at);
        Word(last ^ (std::uint64_t(bytes.size() - at) << 59));
    }

    Fingerprint Result() const
    {
        std::uint64_t second = second_ ^ (second_ >> 29);
        return {Mix1(first_, 0), second * 0x94d049bb133111ebull};
    }

private:
    static std::uint64_t Mix1(std::uint64_t hash, std::uint64_t word)
    {
        hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
        return hash ^ (hash >> 32);
    }
    static std::uint64_t Mix2(std::uint64_t hash, std::uint64_t word)
    {
        hash = (hash ^ ((word << 29) | (word >> 35))) * 0xbf58476d1ce4e5b9ull;
        return hash ^ (hash >> 31);
    }
    void Word(std::uint64_t word)
    {
        first_ = Mix1(first_, word);
        second_ = Mix2(second_, word);
    }

    std::uint64_t first_;
    std::uint64_t second_;
};

} // namespace

Fingerprint FingerprintOf(std::string_view bytes)
{
    TwoHashes hashes(bytes.size());
    hashes.Add(bytes);
    return hashes.Result();
}

Fingerprint EdgeFingerprint(std::uint64_t length, std::string_view head, std::string_view tail)
{
    TwoHashes hashes(length);
    hashes.Add(head);
    hashes.Add(tail);
    return hashes.Result();
}

bool LooksLikeJournal(std::string_view bytes)
{
    // Cut short while written, it may hold only the first bytes of its heading.
    return bytes.starts_with(AnyHeading) || (!bytes.empty() && AnyHeading.starts_with(bytes));
}

std::string EncodeJournal(const Journal& journal)
{
    std::string out(Heading);
    PutField(out, KindWords[size_t(journal.kind)]);
    PutField(out, std::to_string(journal.steps.size()));
    PutField(out, journal.machine);
    out += '\n';
    for (const JournalStep& step : journal.steps) {
        PutField(out, step.through);
        PutField(out, step.target);
        PutField(out, step.side);
        PutField(out, step.backup);
        PutField(out, step.existed ? "1" : "0");
        PutField(out, std::to_string(step.formerSize));
        PutField(out, std::to_string(step.size));
        PutField(out, Hex(step.added));
        PutField(out, Hex(step.former));
        out += '\n';
    }
    const std::uint64_t hash = TextChecksum(out);
    out += Closing;
    out += Hex(hash);
    out += '\n';
    return out;
}

std::optional<Journal> DecodeJournal(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find_last_not_of('\0') + 1); // npos + 1 is 0: zero bytes alone
    if (bytes.size() < ClosingLength || bytes.back() != '\n')
        return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - ClosingLength);
    std::string closing(Closing);
    closing += Hex(TextChecksum(body));
    closing += '\n';
    if (bytes.substr(body.size()) != closing)
        return std::nullopt;

    Reader in(body);
    Journal journal;
    std::optional<std::string_view> kind, machine;
    size_t count = 0;
    if (in.Literal(FirstHeading))
        journal.format = 1;
    else if (!in.Literal(Heading))
        return std::nullopt;
    if (!(kind = in.Field()) || !in.Number(count))
        return std::nullopt;
    if (journal.format > 1 && !(machine = in.Field()))
        return std::nullopt;
    if (!in.Literal("\n"))
        return std::nullopt;
    if (machine)
        journal.machine = *machine;
    bool known = false;
    for (size_t k = 0; k < std::size(KindWords); ++k) {
        if (*kind == KindWords[k]) {
            journal.kind = JournalKind(k);
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        JournalStep step;
        std::optional<std::string_view> through, target, side, backup;
        int existed = 0;
        if (journal.format > 1 && !(through = in.Field()))
            return std::nullopt;
        if (!(target = in.Field()) || !(side = in.Field()) || !(backup = in.Field())
            || !in.Number(existed) || existed < 0 || existed > 1 || !in.Number(step.formerSize)
            || !in.Number(step.size))
            return std::nullopt;
        if (journal.format > 1 ? !in.Fingerprinted(step.added) || !in.Fingerprinted(step.former)
                               : !in.Number(step.added.first, 16))
            return std::nullopt;
        if (!in.Literal("\n"))
            return std::nullopt;
        if (through)
            step.through = *through;
        step.target = *target;
        step.side = *side;
        step.backup = *backup;
        step.existed = existed == 1;
        journal.steps.push_back(std::move(step));
    }
    if (!in.AtEnd() || journal.steps.empty())
        return std::nullopt;
    return journal;
}

} // namespace hopolo::files
