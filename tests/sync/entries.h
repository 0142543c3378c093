#pragma once

// The entries the sync test adds: each name and its link carry the same number ("E17",
// "http://e17.example/"), so that a name beside another entry's link shows at once, in the files
// and in a link a lookup hands out. A renamed entry keeps its number ("E17~1", "E17~2" ...).

#include <optional>
#include <string>
#include <string_view>

namespace hopolo::test::sync {

inline std::string NameOf(int number) { return "E" + std::to_string(number); }
inline std::string LinkOf(int number) { return "http://e" + std::to_string(number) + ".example/"; }

namespace detail {
// The decimal number at the start of text, and where it ends.
inline std::optional<int> LeadingNumber(std::string_view text, size_t& end)
{
    end = 0;
    long value = 0;
    while (end < text.size() && end < 9 && text[end] >= '0' && text[end] <= '9')
        value = value * 10 + (text[end++] - '0');
    if (end == 0 || (end > 1 && text[0] == '0'))
        return std::nullopt;
    return int(value);
}
} // namespace detail

// The number a name of ours carries; none for any other line (an empty one, say).
inline std::optional<int> NumberOfName(std::string_view name)
{
    if (!name.starts_with('E'))
        return std::nullopt;
    size_t end = 0;
    const std::optional<int> number = detail::LeadingNumber(name.substr(1), end);
    std::string_view rest = name.substr(1 + end);
    if (!number || (!rest.empty() && (!rest.starts_with('~') || rest.size() == 1)))
        return std::nullopt;
    for (char c : rest.substr(rest.empty() ? 0 : 1))
        if (c < '0' || c > '9')
            return std::nullopt;
    return number;
}

// The number a link of ours carries; none for any other line.
inline std::optional<int> NumberOfLink(std::string_view link)
{
    constexpr std::string_view front = "http://e", back = ".example/";
    if (!link.starts_with(front))
        return std::nullopt;
    size_t end = 0;
    const std::optional<int> number = detail::LeadingNumber(link.substr(front.size()), end);
    if (!number || link.substr(front.size() + end) != back)
        return std::nullopt;
    return number;
}

// The name a renaming gives: the number kept, the renaming counted on.
inline std::string RenamedName(std::string_view name)
{
    const size_t tilde = name.find('~');
    const int times = tilde == std::string_view::npos ? 0 : std::stoi(std::string(name.substr(tilde + 1)));
    return std::string(name.substr(0, tilde)) + "~" + std::to_string(times + 1);
}

} // namespace hopolo::test::sync
