// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile_format.h"

#include <algorithm>
#include <cstddef>

namespace profile {
namespace {

using namespace std::string_view_literals;

// What a new file, or one without a line end yet, gets.
constexpr std::string_view DefaultLineEnd = "\r\n";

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
    std::size_t begin = 0;   // offset of the first byte
    std::size_t bodyEnd = 0; // offset of the terminator, or of the end when there is none
    std::size_t end = 0;     // offset just past the terminator, if any
    bool terminated = false; // ends in LF
    LineKind kind = LineKind::Other;
    bool blank = false;
    // Header: whether it has a name at all ("[" without "]" names nothing we can match).
    bool named = false;
    std::string_view name;
    std::string_view value;
};

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// Where the lines begin: past a UTF-8 mark, which other editors put first.
std::size_t firstLine(std::string_view content)
{
    return content.starts_with(Utf8Mark) ? Utf8Mark.size() : 0;
}

// A CR LF file whose last line ends in CR alone gets its LF, so that what we add follows
// a CR LF line. In a file of CR-only lines that CR is already the file's line end.
void completeFinalCr(std::string& text, std::string_view lineEnd)
{
    if (lineEnd == "\r\n" && !text.empty() && text.back() == '\r')
        text.push_back('\n');
}

bool endsInLineEnd(std::string_view content)
{
    return !content.empty() && (content.back() == '\n' || content.back() == '\r');
}

Line lineAt(std::string_view content, std::size_t begin)
{
    Line line;
    line.begin = begin;
    // LF, CR LF and CR alone each end a line, as the editors that write them mean it.
    const std::size_t stop = content.find_first_of("\r\n", begin);
    std::string_view body;
    if (stop == std::string_view::npos) {
        line.bodyEnd = line.end = content.size();
        body = content.substr(begin);
    } else {
        const bool crLf = content[stop] == '\r' && stop + 1 < content.size() && content[stop + 1] == '\n';
        line.bodyEnd = stop;
        line.end = stop + (crLf ? 2 : 1);
        line.terminated = true;
        body = content.substr(begin, stop - begin);
    }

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

// The line end the file uses, told by its first line: LF from Unix editors, CR from old
// Mac ones, CR LF from ours. The lines we write take it, so that the file keeps one kind.
std::string_view lineEndOf(std::string_view content)
{
    const std::size_t stop = content.find_first_of("\r\n", firstLine(content));
    if (stop == std::string_view::npos)
        return DefaultLineEnd;
    if (content[stop] == '\n')
        return "\n";
    return stop + 1 < content.size() && content[stop + 1] == '\n' ? "\r\n"sv : "\r"sv;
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
    std::size_t pos = firstLine(content);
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

bool inReadableEncoding(std::string_view content)
{
    if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF"))
        return false;
    // UTF-16 without a mark: its ASCII text has a NUL in every other byte.
    constexpr std::size_t Probe = 64;
    const std::size_t probed = std::min(content.size(), Probe) / 2 * 2;
    std::size_t nulsAtEven = 0;
    std::size_t nulsAtOdd = 0;
    for (std::size_t i = 0; i < probed; ++i) {
        if (content[i] == '\0')
            ++(i % 2 == 0 ? nulsAtEven : nulsAtOdd);
    }
    const std::size_t pairs = probed / 2;
    return pairs == 0 || (2 * nulsAtEven <= pairs && 2 * nulsAtOdd <= pairs);
}

std::optional<std::string_view> findValue(std::string_view content, std::string_view section, std::string_view key)
{
    if (!inReadableEncoding(content))
        return std::nullopt;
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
    // A NUL cannot come through the file calls, and in the file it would read as UTF-16.
    const auto breaksLine
        = [](std::string_view text) { return contains(text, '\r') || contains(text, '\n') || contains(text, '\0'); };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value))
        return false;
    if (contains(section, ']'))
        return false;
    return !key.empty() && key.front() != '[' && !contains(key, '=');
}

std::optional<std::string> withValue(std::string_view content, std::string_view section, std::string_view key,
                                     std::string_view value)
{
    if (!canStore(section, key, value) || !inReadableEncoding(content))
        return std::nullopt;
    section = trimmed(section);
    key = trimmed(key);

    const std::string_view lineEnd = lineEndOf(content);
    const Place place = locate(content, section, key);
    // A replaced line keeps its own end (none on a last line that had none).
    const std::string_view keyLineEnd
        = place.keyFound ? content.substr(place.keyLine.bodyEnd, place.keyLine.end - place.keyLine.bodyEnd) : lineEnd;
    std::string keyLine;
    keyLine.reserve(key.size() + 1 + value.size() + keyLineEnd.size());
    keyLine.append(key).append("=").append(value).append(keyLineEnd);

    std::string result;
    result.reserve(content.size() + keyLine.size() + section.size() + 2 + 2 * lineEnd.size());
    if (place.keyFound) {
        result.append(content.substr(0, place.keyLine.begin));
        result.append(keyLine);
        result.append(content.substr(place.keyLine.end));
    } else if (place.sectionFound) {
        result.append(content.substr(0, place.sectionContentEnd));
        if (!place.sectionContentTerminated)
            result.append(lineEnd);
        else if (place.sectionContentEnd == content.size())
            completeFinalCr(result, lineEnd);
        result.append(keyLine);
        result.append(content.substr(place.sectionContentEnd));
    } else {
        result.append(content);
        if (content.size() > firstLine(content) && !endsInLineEnd(content))
            result.append(lineEnd);
        else
            completeFinalCr(result, lineEnd);
        result.append("[").append(section).append("]").append(lineEnd);
        result.append(keyLine);
    }
    // The new lines move the NULs of a file full of them: what we could not read back we
    // do not write.
    if (!inReadableEncoding(result))
        return std::nullopt;
    return result;
}

} // namespace profile
