#include "store/lines.h"

#include "store/utf8.h"

#include <algorithm>

namespace hopolo {

LineEnd LineEndOf(std::string_view bytes)
{
    return bytes.find('\r') == std::string_view::npos ? LineEnd::Lf : LineEnd::Cr;
}

Lines::Lines(std::string_view bytes)
    : Lines(Read(bytes.size(), bytes.size() + 1, [&bytes](char* into, size_t room) {
          const size_t n = bytes.copy(into, room);
          bytes.remove_prefix(n);
          return n;
      }))
{
}

Lines::Lines(const Lines& other) : Lines(other.bytes())
{
    SetForm(other.form_);
}

void Lines::SetForm(TextForm form)
{
    form_ = form;
    if (form != TextForm::Utf8 || starts_.empty() || starts_[0] != 0 || !bytes().starts_with(ByteOrderMark))
        return;
    starts_[0] = ByteOrderMark.size();
    if (size_ == ByteOrderMark.size())
        starts_.clear();
}

Lines& Lines::operator=(const Lines& other)
{
    if (this != &other)
        *this = Lines(other);
    return *this;
}

Lines Lines::Read(size_t expectedSize, size_t partSize, const Source& source)
{
    Lines lines;
    // One byte more than expected: the read that meets the end needs no room of its own.
    size_t capacity = expectedSize + 1;
    // Not cleared first: every byte kept is one the source wrote.
    lines.bytes_ = std::make_unique_for_overwrite<char[]>(capacity);
    // A guess from a typical name's length that spares most lists a regrowth.
    lines.starts_.reserve(expectedSize / 24 + 2);

    size_t& size = lines.size_;
    size_t lineStart = 0;  // where the line not yet ended begins
    size_t searchFrom = 0; // no CR before this after lineStart
    for (bool atEnd = false; !atEnd;) {
        if (size == capacity) {
            capacity = std::max(2 * capacity, partSize);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(larger.get(), lines.bytes_.get(), size);
            lines.bytes_ = std::move(larger);
        }
        const size_t n = source(lines.bytes_.get() + size, std::min(partSize, capacity - size));
        size += n;
        atEnd = n == 0;

        const char* const data = lines.bytes_.get();
        for (;;) {
            const void* cr = std::memchr(data + searchFrom, '\r', size - searchFrom);
            if (!cr) {
                searchFrom = size;
                break;
            }
            const size_t at = size_t(static_cast<const char*>(cr) - data);
            if (at + 1 == size && !atEnd) {
                searchFrom = at; // an LF that belongs to it may come with the next part
                break;
            }
            lines.starts_.push_back(lineStart);
            lineStart = at + 1;
            if (lineStart < size && data[lineStart] == '\n')
                ++lineStart;
            searchFrom = lineStart;
        }
    }
    if (lines.starts_.empty() && std::memchr(lines.bytes_.get(), '\r', size) == nullptr) {
        lines.SplitAtLf();
        return lines;
    }
    if (lineStart < size)
        lines.starts_.push_back(lineStart); // a last line without line end
    if (!lines.starts_.empty())
        lines.starts_.push_back(size);
    return lines;
}

void Lines::SplitAtLf()
{
    lineEnd_ = LineEnd::Lf;
    const char* const data = bytes_.get();
    size_t lineStart = 0;
    while (lineStart < size_) {
        starts_.push_back(lineStart);
        const void* lf = std::memchr(data + lineStart, '\n', size_ - lineStart);
        lineStart = lf ? size_t(static_cast<const char*>(lf) - data) + 1 : size_;
    }
    if (!starts_.empty())
        starts_.push_back(size_);
}

std::string_view Lines::operator[](size_t i) const
{
    const size_t begin = starts_[i];
    size_t end = starts_[i + 1];
    // Every line but an unended last one stops at CR or CR LF (or LF) just before the next begins.
    const char* const data = bytes_.get();
    if (lineEnd_ == LineEnd::Lf) {
        if (end > begin && data[end - 1] == '\n')
            end -= 1;
    } else if (end - begin >= 2 && data[end - 1] == '\n' && data[end - 2] == '\r')
        end -= 2;
    else if (end > begin && data[end - 1] == '\r')
        end -= 1;
    return std::string_view(data + begin, end - begin);
}

std::vector<std::string> Lines::ToStrings() const
{
    std::vector<std::string> lines;
    lines.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        lines.emplace_back((*this)[i]);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

bool EndsWithLineEnd(std::string_view bytes)
{
    return bytes.empty() || bytes.back() == '\r' || bytes.ends_with("\r\n");
}

} // namespace hopolo
