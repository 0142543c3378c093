#pragma once

// How many lines a file holds by the reading rule, counted from its bytes as they arrive,
// without keeping them: so that what is added to a file later is counted on its own.

#include "store/lines.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace hopolo {

class LineCount {
public:
    LineCount() = default;

    // The count of the bytes lines were read from.
    static LineCount Of(const Lines& lines)
    {
        LineCount count;
        const std::string_view bytes = lines.bytes();
        count.Keep(bytes);
        // Lines split at CRs hold one CR at the end of each but an unended last one; lines
        // split at LFs, as bytes without any CR are, one LF. The LFs of bytes that hold CRs are
        // never needed again: no byte added can take a CR away.
        if (lines.lineEnd() == LineEnd::Lf)
            count.lfs_ = lines.size() - (bytes.empty() || bytes.back() == '\n' ? 0 : 1);
        else
            count.crs_ = lines.size() - (EndsWithLineEnd(bytes) ? 0 : 1);
        return count;
    }

    void Add(std::string_view block)
    {
        crs_ += size_t(std::count(block.begin(), block.end(), '\r'));
        if (crs_ == 0)
            lfs_ += size_t(std::count(block.begin(), block.end(), '\n'));
        Keep(block);
    }

    // Every CR ends a line (an LF after it belongs to it); in bytes without a CR, every LF does.
    // A last line without its line end counts as well.
    size_t Lines() const
    {
        if (tail_.empty())
            return 0;
        if (crs_ > 0)
            return crs_ + (EndsWithLineEnd(tail_) ? 0 : 1);
        return lfs_ + (tail_.back() == '\n' ? 0 : 1);
    }

private:
    // The last two bytes, which tell whether the last line is ended.
    void Keep(std::string_view block)
    {
        tail_.append(block.substr(block.size() - std::min<size_t>(block.size(), 2)));
        if (tail_.size() > 2)
            tail_.erase(0, tail_.size() - 2);
    }

    size_t crs_ = 0;
    size_t lfs_ = 0; // counted while there is no CR
    std::string tail_;
};

} // namespace hopolo
