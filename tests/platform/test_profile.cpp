// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile.h"
#include "platform/profile_format.h"

#include "support/child_process.h"
#include "support/current_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <string>
#include <string_view>

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// A file that cannot be opened yields a marker instead of an empty string, so it is not mistaken
// for an empty file. The size is passed on explicitly because the content may hold NUL bytes.
std::string readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The file is opened without the text flag, so line ends reach the disk exactly as given, and it
// is closed on return, before the code under test reads it. A failed assertion leaves only this
// helper; the calling test runs on.
void writeAll(const QString& path, std::string_view content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content.data(), static_cast<qint64>(content.size())), static_cast<qint64>(content.size()));
}

// Reads through the profile call with "?" as the default, so "?" in a result means that nothing
// was found. The size told to the call must not exceed the 512 bytes of the buffer.
std::string get(const char* section, const char* key, const char* fileName, DWORD size = 255)
{
    std::array<char, 512> buffer{};
    const DWORD copied = GetPrivateProfileStringA(section, key, "?", buffer.data(), size, fileName);
    return {buffer.data(), copied};
}

// True when `updated` is `original` with `inserted` put in at one place and nothing else changed.
bool isOriginalWith(std::string_view original, std::string_view updated, std::string_view inserted)
{
    // Each occurrence is tried, not just the first, because the original may already contain the
    // same text; the place is right when cutting it out gives back the original byte for byte.
    for (std::size_t at = updated.find(inserted); at != std::string_view::npos; at = updated.find(inserted, at + 1)) {
        std::string rest(updated);
        rest.erase(at, inserted.size());
        if (rest == original)
            return true;
    }
    return false;
}

} // namespace

TEST(ProfileFormat, FindsValuesWithoutRegardToCaseAndWithoutSurroundingBlanks)
{
    // Blanks stand around the key, the value and the section name, and a tab follows 500, so each
    // kind of trimming is needed for the lookups below.
    const std::string content = "; written by hand\r\n"
                                "[Adaptor1]\r\n"
                                "  posX  =   500 \t\r\n"
                                "Skin=ANALOGE\r\n"
                                "[ Info ]\r\n"
                                "Creator=someone\r\n";
    EXPECT_EQ(profile::findValue(content, "adaptor1", "POSX"), "500"sv);
    EXPECT_EQ(profile::findValue(content, "ADAPTOR1", "skin"), "ANALOGE"sv);
    EXPECT_EQ(profile::findValue(content, "info", "creator"), "someone"sv);
    // The names asked for are trimmed as well, not only those in the file.
    EXPECT_EQ(profile::findValue(content, " Info ", " Creator "), "someone"sv);
    // Creator exists, but under Info: a search has to stop at the next header.
    EXPECT_EQ(profile::findValue(content, "Adaptor1", "Creator"), std::nullopt);
    EXPECT_EQ(profile::findValue(content, "Adaptor2", "posX"), std::nullopt);
    EXPECT_EQ(profile::findValue(content, "Adaptor1", ""), std::nullopt);
}

TEST(ProfileFormat, ReplacesAnExistingKeyInItsOwnLineAndKeepsEveryOtherLine)
{
    // Line ends are mixed on purpose, and posY occurs in two sections, so a rewrite that evened
    // out the ends or hit the wrong section would show.
    const std::string before = "; comment\n"
                               "\n"
                               "[Adaptor1]\r\n"
                               "posX=500\n"
                               "POSY = 700\r\n"
                               "junk without equals\r\n"
                               "\x01\xff binary\r\n"
                               "[Adaptor2]\n"
                               "posY=900";
    // The new line takes the key as the caller spells it, and the blanks around the equals sign
    // go: "POSY = 700" becomes "posy=12345".
    const auto after = profile::withValue(before, "adaptor1", "posy", "12345");
    ASSERT_TRUE(after);
    std::string expected = before;
    // The expected text is the old one with a single line exchanged, so the comparison covers the
    // junk line, the binary bytes and the missing final line end too.
    expected.replace(expected.find("POSY = 700\r\n"), "POSY = 700\r\n"s.size(), "posy=12345\r\n");
    EXPECT_EQ(*after, expected);
    EXPECT_EQ(profile::findValue(*after, "Adaptor2", "posY"), "900"sv);
}

TEST(ProfileFormat, AppendsANewKeyAfterTheLastLineOfItsSection)
{
    struct Case
    {
        const char* what;
        std::string before;
        std::string after;
    };
    // The place is after the last line of the section that is not blank, with the header itself
    // counting as such a line. Where the last line of the file is unfinished, its end is completed
    // first: "[A]" has no line end to copy, so it gets CR LF and then the new line with CR LF.
    const Case cases[] = {
        {"before the blank lines that part it from the next section", "[A]\r\nx=1\r\n\r\n[B]\r\nz=3\r\n",
         "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"},
        {"right after a header with nothing under it", "[A]\r\n[B]\r\n", "[A]\r\ny=2\r\n[B]\r\n"},
        {"after a comment that ends the section", "[A]\r\nx=1\r\n; note\r\n[B]\r\n",
         "[A]\r\nx=1\r\n; note\r\ny=2\r\n[B]\r\n"},
        {"on a line of its own when the file has no final line end", "[A]\r\nx=1", "[A]\r\nx=1\r\ny=2\r\n"},
        {"on a line of its own after a header at the very end", "[A]", "[A]\r\ny=2\r\n"},
        {"as a new section at the end of the file", "[B]\r\nz=3\r\n", "[B]\r\nz=3\r\n[A]\r\ny=2\r\n"},
        {"as a new section after a last line without line end", "[B]\r\nz=3", "[B]\r\nz=3\r\n[A]\r\ny=2\r\n"},
        // The CR already ends the line as the reader sees it; a second one would join x's value.
        {"after a last line that ends in CR alone", "[A]\r\nx=1\r", "[A]\r\nx=1\r\ny=2\r\n"},
        {"as a new section after a last line that ends in CR alone", "[B]\r\nz=3\r", "[B]\r\nz=3\r\n[A]\r\ny=2\r\n"},
        {"as the only section of an empty file", "", "[A]\r\ny=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(profile::withValue(c.before, "A", "y", "2"), c.after);
    }
}

TEST(ProfileFormat, ALineWeWriteEndsAsTheFilesLinesDo)
{
    struct Case
    {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        std::string after;
    };
    // The first line end in the content sets the style for added lines, also for the end that an
    // unfinished last line needs: "[A]\nx=1" gains "\n" and then "y=2\n". A replaced line changes
    // only up to its own end.
    const Case cases[] = {
        {"LF: a replaced key", "[A]\nx=1\ny=1\n", "A", "x", "[A]\nx=2\ny=1\n"},
        {"LF: a new key", "[A]\nx=1\n[B]\nz=1\n", "A", "y", "[A]\nx=1\ny=2\n[B]\nz=1\n"},
        {"LF: a new section", "[A]\nx=1\n", "C", "k", "[A]\nx=1\n[C]\nk=2\n"},
        {"LF: a new key after a last line without line end", "[A]\nx=1", "A", "y", "[A]\nx=1\ny=2\n"},
        {"CR: a replaced key", "[A]\rx=1\ry=1\r", "A", "x", "[A]\rx=2\ry=1\r"},
        {"CR: a new key", "[A]\rx=1\r[B]\rz=1\r", "A", "y", "[A]\rx=1\ry=2\r[B]\rz=1\r"},
        {"CR: a new key at the end of the file", "[A]\rx=1\r", "A", "y", "[A]\rx=1\ry=2\r"},
        {"CR: a new section", "[A]\rx=1\r", "C", "k", "[A]\rx=1\r[C]\rk=2\r"},
        {"CR LF: a replaced key", "[A]\r\nx=1\r\ny=1\r\n", "A", "x", "[A]\r\nx=2\r\ny=1\r\n"},
        {"CR LF: a new key", "[A]\r\nx=1\r\n[B]\r\n", "A", "y", "[A]\r\nx=1\r\ny=2\r\n[B]\r\n"},
        {"CR LF: a new section", "[A]\r\nx=1\r\n", "C", "k", "[A]\r\nx=1\r\n[C]\r\nk=2\r\n"},
        {"LF behind a UTF-8 mark", "\xEF\xBB\xBF[A]\nx=1\n", "C", "k", "\xEF\xBB\xBF[A]\nx=1\n[C]\nk=2\n"},
        // A file edited by two hands: the replaced line keeps its own end, a new one takes
        // the first line's.
        {"mixed: a replaced line keeps its own end", "[A]\nx=1\r\ny=1\n", "A", "x", "[A]\nx=2\r\ny=1\n"},
        {"mixed: a new line takes the first line's end", "[A]\r\nx=1\n", "A", "y", "[A]\r\nx=1\ny=2\r\n"},
        {"a replaced last line without line end gets none", "[A]\nx=1", "A", "x", "[A]\nx=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is 2 in each case, while the files hold only 1, so a replaced line can be told
        // from an untouched one.
        EXPECT_EQ(profile::withValue(c.before, c.section, c.key, "2"), c.after);
    }
}

TEST(ProfileFormat, RefusesWhatCouldNotBeReadBackAsWritten)
{
    struct Case
    {
        const char* what;
        std::string_view section;
        std::string_view key;
        // A view with an explicit length can carry a NUL. In the last case the octal escape takes
        // three digits at most, so the literal is the three characters 1, NUL and 2.
        std::string_view value;
    };
    // Each case would come back different from what was written. The first would read back as 1
    // and open a section B; a key of blanks is empty once trimmed.
    const Case cases[] = {
        {"line break in the value", "A", "k", "1\r\n[B]"},
        {"line feed in the key", "A", "k\nz", "1"},
        {"carriage return in the section", "A\rB", "k", "1"},
        {"bracket closing the section name early", "A]B", "k", "1"},
        {"equals sign in the key", "A", "k=z", "1"},
        {"empty key", "A", "  ", "1"},
        {"key that would read as a header", "A", "[k", "1"},
        {"a NUL, which would make the file read as UTF-16", "A", "k", std::string_view("1\0002", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(profile::canStore(c.section, c.key, c.value));
        // The writer has to refuse by itself, not rely on callers asking canStore first. It gives
        // no text at all, so there is nothing half changed to save.
        EXPECT_EQ(profile::withValue("[A]\r\nk=0\r\n", c.section, c.key, c.value), std::nullopt);
    }
    // An empty section name and an empty value are allowed; of the three, only the key must not be
    // empty.
    EXPECT_TRUE(profile::canStore("", "k", ""));
}

// Files the program did not write: each reads without harm, and a write adds its line and
// leaves every other byte where it was.
TEST(ProfileFormat, ReadsAndWritesAroundBadInput)
{
    struct Case
    {
        const char* what;
        std::string content;
        const char* key;
        // No value means that the key must not be found, which is different from an empty value.
        std::optional<std::string> value;
    };
    const std::string longValue(100'000, 'x');
    // The literal with the NUL is split after \0 because the digits that follow would otherwise
    // become part of the escape; its s suffix keeps the text behind the NUL. With duplicate
    // sections only the first is searched, so Skin in the second one is not found.
    const Case cases[] = {
        {"binary bytes", "[Adaptor1]\r\n\x01\x02\xff\xfe\x80\r\nposY=\xe9\xe8\r\n", "posY", "\xe9\xe8"},
        {"a NUL inside a value",
         "[Adaptor1]\r\nposX=5\0"s
         "00\r\nposY=700\r\n",
         "posY", "700"},
        {"a 100 kB line", "[Adaptor1]\r\nposX=" + longValue + "\r\nposY=700\r\n", "posX", longValue},
        {"no final newline", "[Adaptor1]\r\nposY=700", "posY", "700"},
        {"LF-only lines", "[Adaptor1]\nposX=500\nposY=700\n", "posY", "700"},
        {"duplicate sections, the first wins", "[Adaptor1]\r\nposY=1\r\n[ADAPTOR1]\r\nposY=2\r\nSkin=X\r\n", "Skin",
         std::nullopt},
        {"duplicate keys, the first wins", "[Adaptor1]\r\nposY=1\r\nPOSY=2\r\n", "posY", "1"},
        {"an equals sign inside a value", "[Adaptor1]\r\nposY=a=b =c\r\n", "posY", "a=b =c"},
        {"a key line without equals sign", "[Adaptor1]\r\nposY\r\nSkin=X\r\n", "posY", std::nullopt},
        {"a header without closing bracket ends the section before it",
         "[Adaptor1]\r\nposX=1\r\n[Adaptor2\r\nposY=700\r\n", "posY", std::nullopt},
        {"a lone CR ends a line, as old editors write it", "[Adaptor1]\r\nposY=7\r00\r\n", "posY", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = profile::findValue(c.content, "Adaptor1", c.key);
        // The result is copied into a string to compare it with the expected value, and an absent
        // result stays absent.
        EXPECT_EQ(read ? std::optional<std::string>(*read) : std::nullopt, c.value);

        const auto written = profile::withValue(c.content, "Adaptor1", "Probe", "v");
        ASSERT_TRUE(written);
        // Reading Probe back shows that the writer picks the same section as the reader, which
        // matters where the section occurs twice or ends at a broken header.
        EXPECT_EQ(profile::findValue(*written, "Adaptor1", "Probe"), "v"sv);
        // Three insertions are allowed: a plain CR LF line, the same with a line end in front for
        // the file that lacks a final one, and an LF line for the file with LF ends.
        EXPECT_TRUE(isOriginalWith(c.content, *written, "Probe=v\r\n")
                    || isOriginalWith(c.content, *written, "\r\nProbe=v\r\n")
                    || isOriginalWith(c.content, *written, "Probe=v\n"));
        // The added line must not change how the key of the case reads, whether it was found or
        // not.
        EXPECT_EQ(profile::findValue(*written, "Adaptor1", c.key), read);
    }
}

TEST(ProfileFile, GivesTheDefaultForAMissingFileSectionOrKey)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    // Asked before the file exists; the same question after the write below gives 500, so the
    // default here comes from the missing file.
    EXPECT_EQ(get("Adaptor1", "posX", "SettingsNet.INI"), "?");
    writeAll(dir.filePath(QStringLiteral("SettingsNet.INI")), "[Adaptor1]\r\nposX=500\r\n");
    EXPECT_EQ(get("Adaptor1", "posX", "SettingsNet.INI"), "500");
    EXPECT_EQ(get("Adaptor4", "posX", "SettingsNet.INI"), "?");
    EXPECT_EQ(get("Adaptor1", "posY", "SettingsNet.INI"), "?");
    // A null section or key gives the default here. The Win32 function of this name would list the
    // names instead.
    EXPECT_EQ(get(nullptr, "posX", "SettingsNet.INI"), "?");
    EXPECT_EQ(get("Adaptor1", nullptr, "SettingsNet.INI"), "?");
    // A directory in the file's place is no file to read.
    EXPECT_EQ(get("Adaptor1", "posX", qPrintable(dir.path())), "?");
}

TEST(ProfileFile, NeverOpensAFifoOrADeviceInTheFilesPlace)
{
    // Opening either would block the program or read for ever.
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    // A FIFO opened for reading waits for a writer, so a failure of this test would show as a hang
    // and not as a failed expectation.
    ASSERT_EQ(::mkfifo("SettingsNet.INI", 0644), 0);
    EXPECT_EQ(get("Adaptor1", "posX", "SettingsNet.INI"), "?");
    EXPECT_EQ(WritePrivateProfileStringA("Adaptor1", "posX", "500", "SettingsNet.INI"), FALSE_);
    // Reached through a link, so the kind of file has to be judged by the link's target.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("zero.ini")));
    EXPECT_EQ(get("Adaptor1", "posX", "zero.ini"), "?");
    EXPECT_EQ(WritePrivateProfileStringA("Adaptor1", "posX", "500", "zero.ini"), FALSE_);
}

TEST(ProfileFile, CopiesAtMostOneCharacterLessThanTheBufferSize)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string value(300, 'v');
    writeAll(dir.filePath(QStringLiteral("p.ini")), "[S]\r\nlong=" + value + "\r\nshort=ab\r\n");

    struct Case
    {
        const char* key;
        DWORD size;
        DWORD copied;
    };
    // The size includes the closing NUL: of 300 characters 254 fit into 255, and size 1 has room
    // for the NUL alone. The default is cut by the same rule, and size 0 copies nothing.
    const Case cases[] = {{"long", 255, 254}, {"long", 1, 0},    {"long", 2, 1}, {"short", 3, 2},
                          {"short", 2, 1},    {"short", 255, 2}, {"none", 2, 1}, {"none", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " into " + std::to_string(c.size));
        std::array<char, 400> buffer;
        // The buffer is larger than the largest size passed, and the filler makes a write beyond
        // that size visible.
        buffer.fill('#');
        const DWORD copied = GetPrivateProfileStringA("S", c.key, "?", buffer.data(), c.size, "p.ini");
        EXPECT_EQ(copied, c.copied);
        // With size 0 there is no room even for the NUL, so only the untouched first byte is
        // checked, further down.
        if (c.size > 0) {
            EXPECT_EQ(buffer[copied], '\0');
            // The expected text is the full value for the key cut to the copied length, so a short
            // copy must be the beginning of the value.
            EXPECT_EQ(std::string(buffer.data(), copied),
                      (c.key == "none"s       ? "?"s
                           : c.key == "long"s ? value
                                              : "ab"s)
                          .substr(0, copied));
        }
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
}

TEST(ProfileFile, CreatesAMissingFileAndWritesCrLfLines)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    // The first write has no file to add to and creates it.
    EXPECT_EQ(WritePrivateProfileStringA("Info", "Creator", "Quorrin", "SettingsNet.INI"), TRUE_);
    EXPECT_EQ(WritePrivateProfileStringA("Adaptor1", "posX", "500", "SettingsNet.INI"), TRUE_);
    // The lower-case name finds the existing Info section, so Email goes in under Creator, ahead
    // of the Adaptor1 section written before it, and no second Info appears.
    EXPECT_EQ(WritePrivateProfileStringA("info", "Email", "q@example.org", "SettingsNet.INI"), TRUE_);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("SettingsNet.INI"))),
              "[Info]\r\nCreator=Quorrin\r\nEmail=q@example.org\r\n[Adaptor1]\r\nposX=500\r\n");
    EXPECT_TRUE(FileExists(dir.filePath(QStringLiteral("SettingsNet.INI"))));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("Other.INI"))));
    // A directory does not count as a file.
    EXPECT_FALSE(FileExists(dir.path()));
}

TEST(ProfileFile, RefusesNullArgumentsAndUnstorableNamesWithoutTouchingTheFile)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string before = "[A]\r\nk=1\r\n";
    writeAll(dir.filePath(QStringLiteral("p.ini")), before);
    EXPECT_EQ(WritePrivateProfileStringA(nullptr, "k", "2", "p.ini"), FALSE_);
    EXPECT_EQ(WritePrivateProfileStringA("A", nullptr, "2", "p.ini"), FALSE_);
    // A null value is refused. In the Win32 function it would delete the key, so the key k exists
    // here to show that it stays.
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", nullptr, "p.ini"), FALSE_);
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", "2\r\n[B]", "p.ini"), FALSE_);
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", "2", nullptr), FALSE_);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("p.ini"))), before);
}

TEST(ProfileFile, WritesThroughASymbolicLinkAndKeepsThePermissions)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("real.ini"));
    writeAll(target, "[A]\r\nk=1\r\n");
    // These flags make mode 0640, which a newly created file would not get from the usual umask of
    // 022.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("SettingsNet.INI"))));

    EXPECT_EQ(WritePrivateProfileStringA("A", "k", "2", "SettingsNet.INI"), TRUE_);
    // Putting a new file in place under the link's name would turn the link into a regular file
    // and leave the target with its old value; this check and the next rule out both.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("SettingsNet.INI"))).isSymLink());
    EXPECT_EQ(readAll(target), "[A]\r\nk=2\r\n");
    // The struct keyword is needed because stat is also the name of a function.
    struct stat info
    { };
    ASSERT_EQ(stat(qPrintable(target), &info), 0);
    // The mask drops the bits for the file type and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ProfileFile, LeavesAFileItCannotReadAsItIs)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("p.ini"));
    writeAll(file, "[A]\r\nk=1\r\n");
    // Any user may now enter this directory and even replace files in it, so the mode of p.ini
    // alone stands in the way of the child.
    ASSERT_EQ(chmod(qPrintable(dir.path()), 0777), 0);
    ASSERT_EQ(chmod(qPrintable(file), 0), 0);

    // Expectations that fail in a child process do not reach this one, so the child reports by
    // exit code: 0 for success, 3 when the value could be read, 4 when the write did not return
    // FALSE_.
    const int code = testsupport::runInChild(
        [] {
            if (access("p.ini", R_OK) == 0)
                return 2; // still allowed to read: the case cannot be made here
            if (get("A", "k", "p.ini") != "?")
                return 3;
            return WritePrivateProfileStringA("A", "k", "2", "p.ini") == FALSE_ ? 0 : 4;
        },
        true);
    // Root reads a file whatever its mode, so without dropping that right the test would prove
    // nothing and is skipped.
    if (code == testsupport::ChildCannotDropRoot || code == 2)
        GTEST_SKIP() << "cannot run as a user that is kept from reading the file";
    EXPECT_EQ(code, 0);
    // Read permission has to come back first; otherwise readAll would return its marker for an
    // ordinary user.
    ASSERT_EQ(chmod(qPrintable(file), 0600), 0);
    EXPECT_EQ(readAll(file), "[A]\r\nk=1\r\n");
}
