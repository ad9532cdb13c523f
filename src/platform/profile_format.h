// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text side of profile files, free of any I/O: finding a value in a file's content
// and producing the content with one value set. Kept apart from the file calls so that
// it can be fuzzed on its own.

#include <optional>
#include <string>
#include <string_view>

namespace profile {

// False for a file in an encoding we do not read: UTF-16, told by its byte-order mark or
// by the NULs of its first bytes. Such a file holds no value and is never written.
bool inReadableEncoding(std::string_view content);

// The value of `key` in the first section named `section`, without surrounding blanks;
// nothing when the section or the key is missing. Within a section the first line of a
// key wins.
std::optional<std::string_view> findValue(std::string_view content, std::string_view section, std::string_view key);

// True when the names and the value can be written so that they read back as given (no
// line break, no NUL, ...).
bool canStore(std::string_view section, std::string_view key, std::string_view value);

// `content` with `key` = `value` set in `section`; every line it does not replace is
// kept byte for byte (a UTF-8 mark included). Nothing when canStore() or
// inReadableEncoding() is false, or when the new content would not be readable.
std::optional<std::string> withValue(std::string_view content, std::string_view section, std::string_view key,
                                     std::string_view value);

} // namespace profile
