// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the profile-file reader and writer: any file content and any names and value
// must read without harm, a write must keep every byte it does not replace, a written
// value must read back, and the file call must never copy past the caller's buffer.

#include "platform/profile.h"
#include "platform/profile_format.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Past the largest size the program passes (255), to reach the clamping either way.
constexpr std::uint16_t LargestBufferSize = 600;
constexpr std::size_t LongestName = 64;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// True when `updated` is `original` with one run of bytes put in somewhere.
bool isInsertionInto(std::string_view original, std::string_view updated)
{
    if (updated.size() < original.size())
        return false;
    std::size_t prefix = 0;
    while (prefix < original.size() && original[prefix] == updated[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < original.size() - prefix
           && original[original.size() - 1 - suffix] == updated[updated.size() - 1 - suffix])
        ++suffix;
    return prefix + suffix == original.size();
}

bool sameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

QString& fileName()
{
    static QString name;
    return name;
}

void checkFormat(const std::string& content, const std::string& section, const std::string& key,
                 const std::string& value, const std::string& otherKey)
{
    const auto before = profile::findValue(content, section, key);
    if (before) {
        check(before->find('\n') == std::string_view::npos, "a value spans lines");
        check(trimmed(*before).size() == before->size(), "a value keeps blanks around it");
    }
    const auto otherBefore = profile::findValue(content, section, otherKey);

    const auto written = profile::withValue(content, section, key, value);
    const bool storable = profile::canStore(section, key, value) && profile::inReadableEncoding(content);
    if (written)
        check(storable, "withValue wrote what canStore or the encoding refuse");
    else if (content.find('\0') == std::string::npos)
        check(!storable, "withValue refused what canStore and the encoding allow");
    if (!profile::inReadableEncoding(content))
        check(!before, "a value read from a file in an encoding we do not read");
    if (!written)
        return;
    if (content.starts_with("\xEF\xBB\xBF"))
        check(written->starts_with("\xEF\xBB\xBF"), "a write dropped the UTF-8 mark");
    check(profile::findValue(*written, section, key) == trimmed(value), "a written value does not read back");
    if (!before)
        check(isInsertionInto(content, *written), "a new key changed bytes around it");
    const bool sameKey = sameName(trimmed(otherKey), trimmed(key));
    if (!sameKey)
        check(profile::findValue(*written, section, otherKey) == otherBefore, "a write changed another key");
}

void checkFileRead(const std::string& content, const std::string& section, const std::string& key, std::uint16_t size,
                   bool huge)
{
    QFile file(fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(content.data(), static_cast<qint64>(content.size()));
    // Past the size bound, sparse, so that it costs nothing: neither read nor written.
    if (huge && !file.resize(LargestProfileFile + 1))
        std::abort();
    file.close();

    // Exactly the size given, so the sanitizer sees any byte written past it.
    const auto buffer = std::make_unique<char[]>(std::max<std::size_t>(size, 1));
    const QByteArray path = fileName().toLocal8Bit();
    const DWORD copied = GetPrivateProfileStringA(section.c_str(), key.c_str(), "?", size == 0 ? nullptr : buffer.get(),
                                                  size, path.constData());
    if (size == 0) {
        check(copied == 0, "copied into an empty buffer");
        return;
    }
    check(copied < size, "copied the whole buffer, no room for the zero");
    check(buffer[copied] == '\0', "no terminating zero");
    if (huge) {
        check(std::string_view(buffer.get(), copied) == std::string_view("?").substr(0, copied),
              "read a file past the size bound");
        check(WritePrivateProfileStringA("S", "k", "v", path.constData()) == FALSE_,
              "wrote a file past the size bound");
        check(QFileInfo(fileName()).size() == LargestProfileFile + 1, "a refused write changed the file");
        return;
    }
    // The names go through C strings, so they end at their first zero.
    const auto value = profile::findValue(content, section.c_str(), key.c_str()).value_or("?");
    check(std::string_view(buffer.get(), copied) == value.substr(0, copied), "copied other bytes than the value");
    check(copied == std::min<std::size_t>(value.size(), size - 1u), "copied too little");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    fileName() = dir.filePath(QStringLiteral("fuzz.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto bufferSize = input.ConsumeIntegralInRange<std::uint16_t>(0, LargestBufferSize);
    // Rarely: a file past the size bound.
    const bool huge = input.ConsumeIntegralInRange<std::uint8_t>(0, 31) == 0;
    const std::string section = input.ConsumeRandomLengthString(LongestName);
    const std::string key = input.ConsumeRandomLengthString(LongestName);
    const std::string otherKey = input.ConsumeRandomLengthString(LongestName);
    const std::string value = input.ConsumeRandomLengthString(LongestName * 4);
    const std::string content = input.ConsumeRemainingBytesAsString();

    checkFormat(content, section, key, value, otherKey);
    checkFileRead(content, section, key, bufferSize, huge);
    return 0;
}
