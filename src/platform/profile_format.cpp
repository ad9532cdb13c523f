#include "platform/profile_format.h"

#include <cstddef>

namespace profile {
namespace {

constexpr std::string_view LineEnd = "\r\n";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold: the other bytes of an 8-bit name have no case we could know.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

bool contains(std::string_view text, char c)
{
    return text.find(c) != std::string_view::npos;
}

enum class LineKind { Other, Header, Key };

struct Line
{
    std::size_t begin = 0; // offset of the first byte
    std::size_t end = 0; // offset just past the terminator, if any
    bool terminated = false; // ends in LF
    LineKind kind = LineKind::Other;
    bool blank = false;
    // Header: whether it has a name at all ("[" without "]" names nothing we can match).
    bool named = false;
    std::string_view name;
    std::string_view value;
};

// Ends a last line that has no LF. A CR already there is read as that line's end, so
// only the LF is added: another CR would become part of the line's value.
void endLastLine(std::string& text)
{
    if (text.back() == '\r')
        text.push_back('\n');
    else
        text.append(LineEnd);
}

Line lineAt(std::string_view content, std::size_t begin)
{
    Line line;
    line.begin = begin;
    const std::size_t lf = content.find('\n', begin);
    std::string_view body;
    if (lf == std::string_view::npos) {
        line.end = content.size();
        body = content.substr(begin);
    } else {
        line.end = lf + 1;
        line.terminated = true;
        body = content.substr(begin, lf - begin);
    }
    if (!body.empty() && body.back() == '\r')
        body.remove_suffix(1);

    const std::string_view text = trimmed(body);
    line.blank = text.empty();
    if (text.empty())
        return line;
    if (text.front() == '[') {
        line.kind = LineKind::Header;
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos) {
            line.named = true;
            line.name = trimmed(text.substr(1, close - 1));
        }
        return line;
    }
    const std::size_t eq = text.find('=');
    if (eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = trimmed(text.substr(0, eq));
        line.value = trimmed(text.substr(eq + 1));
    }
    return line;
}

bool opensSection(const Line& line, std::string_view section)
{
    return line.kind == LineKind::Header && line.named && sameName(line.name, section);
}

// Where the first section of that name lies, and what it holds of the key.
struct Place
{
    bool sectionFound = false;
    // Just past the section's last line that is not blank (its header when it has none).
    std::size_t sectionContentEnd = 0;
    bool sectionContentTerminated = true;
    bool keyFound = false;
    Line keyLine;
};

Place locate(std::string_view content, std::string_view section, std::string_view key)
{
    Place place;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const Line line = lineAt(content, pos);
        pos = line.end;
        if (!place.sectionFound) {
            if (opensSection(line, section)) {
                place.sectionFound = true;
                place.sectionContentEnd = line.end;
                place.sectionContentTerminated = line.terminated;
            }
            continue;
        }
        if (line.kind == LineKind::Header)
            break;
        if (line.kind == LineKind::Key && sameName(line.name, key)) {
            place.keyFound = true;
            place.keyLine = line;
            return place;
        }
        if (!line.blank) {
            place.sectionContentEnd = line.end;
            place.sectionContentTerminated = line.terminated;
        }
    }
    return place;
}

} // namespace

std::optional<std::string_view> findValue(std::string_view content, std::string_view section, std::string_view key)
{
    section = trimmed(section);
    key = trimmed(key);
    if (key.empty())
        return std::nullopt;
    const Place place = locate(content, section, key);
    if (!place.keyFound)
        return std::nullopt;
    return place.keyLine.value;
}

bool canStore(std::string_view section, std::string_view key, std::string_view value)
{
    section = trimmed(section);
    key = trimmed(key);
    const auto breaksLine = [](std::string_view text) { return contains(text, '\r') || contains(text, '\n'); };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value))
        return false;
    if (contains(section, ']'))
        return false;
    return !key.empty() && key.front() != '[' && !contains(key, '=');
}

std::optional<std::string> withValue(std::string_view content, std::string_view section, std::string_view key,
                                     std::string_view value)
{
    if (!canStore(section, key, value))
        return std::nullopt;
    section = trimmed(section);
    key = trimmed(key);

    std::string keyLine;
    keyLine.reserve(key.size() + 1 + value.size() + LineEnd.size());
    keyLine.append(key).append("=").append(value).append(LineEnd);

    const Place place = locate(content, section, key);
    std::string result;
    result.reserve(content.size() + keyLine.size() + section.size() + 2 + 2 * LineEnd.size());
    if (place.keyFound) {
        result.append(content.substr(0, place.keyLine.begin));
        result.append(keyLine);
        result.append(content.substr(place.keyLine.end));
    } else if (place.sectionFound) {
        result.append(content.substr(0, place.sectionContentEnd));
        if (!place.sectionContentTerminated)
            endLastLine(result);
        result.append(keyLine);
        result.append(content.substr(place.sectionContentEnd));
    } else {
        result.append(content);
        if (!content.empty() && content.back() != '\n')
            endLastLine(result);
        result.append("[").append(section).append("]").append(LineEnd);
        result.append(keyLine);
    }
    return result;
}

} // namespace profile
