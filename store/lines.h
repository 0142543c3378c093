#pragma once

// The line format of the list files: 8-bit text, one value a line. A line runs up to a CR;
// CR LF is one line end; a lone LF is an ordinary character of the line. A last line without
// a line end still counts; a line end at the very end starts no further line.
// Bytes that hold no CR at all (a file made on Linux) end their lines with LF instead: no file
// this program or its Windows forerunners wrote lacks CRs, as they end every line with CR LF.

#include "store/text_form.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hopolo {

// What ends the lines of one file.
enum class LineEnd { Cr, Lf };

// LF when bytes hold no CR at all, else CR.
LineEnd LineEndOf(std::string_view bytes);

// The lines of one file as read: the file's bytes are kept once, and each line is found
// through the offset where it begins, so a list of any length costs one buffer and one
// offset a line.
class Lines {
public:
    // Fills into with up to room bytes and gives how many; 0 at the end.
    using Source = std::function<size_t(char* into, size_t room)>;

    Lines() = default;
    // The lines of these bytes, copied.
    explicit Lines(std::string_view bytes);
    Lines(const Lines& other);
    Lines& operator=(const Lines& other);
    Lines(Lines&&) noexcept = default;
    Lines& operator=(Lines&&) noexcept = default;

    // Reads the bytes from source into one buffer sized for expectedSize (it grows should the
    // source hold more), partSize at a time. Each part is split into lines as soon as it has
    // arrived, while it is still in the processor's cache.
    static Lines Read(size_t expectedSize, size_t partSize, const Source& source);

    size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    bool empty() const { return size() == 0; }
    // Line i without its line end; valid as long as this object lives.
    std::string_view operator[](size_t i) const;
    // The bytes as read, line ends included.
    std::string_view bytes() const { return {bytes_.get(), size_}; }
    std::vector<std::string> ToStrings() const;
    LineEnd lineEnd() const { return lineEnd_; }
    // How the text is encoded, as the store found it (the lines themselves tell only their ends).
    TextForm form() const { return form_; }
    // UTF-8 text: a byte-order mark before the first line (as Windows editors write one) is no
    // part of that line, and a file of nothing else holds no lines.
    void SetForm(TextForm form);

private:
    // Splits the bytes anew at each LF: they turned out to hold no CR.
    void SplitAtLf();

    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    LineEnd lineEnd_ = LineEnd::Cr;
    TextForm form_ = TextForm::Cp1252;
    // Where each line begins, and after the last one, where the bytes end.
    std::vector<size_t> starts_;
};

// The same rule for bytes that arrive a block at a time. A line that lies inside one block is
// handed on as a view into that block; only a line that spans blocks is copied.
class LineSplitter {
public:
    // The line end must be known beforehand (LineEndOf the whole file): no block tells it.
    explicit LineSplitter(LineEnd end = LineEnd::Cr) : end_(end == LineEnd::Cr ? '\r' : '\n') {}

    // Hands line(std::string_view) each line the block completes, in order. Stops at the first
    // call that gives false, and gives false then.
    template <typename LineFound>
    bool Add(std::string_view block, LineFound line);

    // The bytes are at their end: hands on a last line that has no line end. Gives false when
    // that call did.
    template <typename LineFound>
    bool Finish(LineFound line);

private:
    char end_;               // the byte that ends a line
    std::string started_;    // the part of a line that earlier blocks brought
    bool endsWithCr_ = false; // the bytes so far end with a CR: an LF next belongs to it
};

// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// True when bytes end with a line end, or are empty: text added after them starts a line of its own.
bool EndsWithLineEnd(std::string_view bytes);

template <typename LineFound>
bool LineSplitter::Add(std::string_view block, LineFound line)
{
    if (block.empty())
        return true;
    if (std::exchange(endsWithCr_, false) && block.front() == '\n')
        block.remove_prefix(1);
    while (!block.empty()) {
        const void* cr = std::memchr(block.data(), end_, block.size());
        if (!cr) {
            started_.append(block);
            return true;
        }
        const size_t length = size_t(static_cast<const char*>(cr) - block.data());
        bool goOn;
        if (started_.empty()) {
            goOn = line(block.substr(0, length));
        } else {
            started_.append(block.substr(0, length));
            goOn = line(std::string_view(started_));
            started_.clear();
        }
        block.remove_prefix(length + 1);
        if (end_ == '\r') {
            if (block.empty())
                endsWithCr_ = true;
            else if (block.front() == '\n')
                block.remove_prefix(1);
        }
        if (!goOn)
            return false;
    }
    return true;
}

template <typename LineFound>
bool LineSplitter::Finish(LineFound line)
{
    if (started_.empty())
        return true;
    const bool goOn = line(std::string_view(started_));
    started_.clear();
    return goOn;
}

} // namespace hopolo
