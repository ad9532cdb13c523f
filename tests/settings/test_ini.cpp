// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini.h"

#include "platform/numbers.h"
#include "platform/profile.h"

#include "support/child_process.h"
#include "support/current_dir.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace modINI;

namespace {

// Exercises the settings file from the first start to saves that cannot succeed. The fixture makes
// a temporary directory the current one, because the path of the settings file is built from the
// current directory, and it records message boxes so that they can be counted. Results are mostly
// compared as raw bytes, which brings line ends and key order into the check. Where permissions or
// a full disk matter, the parent prepares the directory, a child process does the work, and its
// exit code says which check failed.
const QString Missing = QLatin1String(MissingValue);

// Spelled as in the file: a corrected TotalRecieved would look for a key that is not there.
// TotalSend is written on the first run but is not looked up here.
const char* const AdaptorKeys[]
    = {"posX", "posY", "Skin", "ShowWindow", "MaxDownloadSpeed", "MaxUploadSpeed", "TotalRecieved"};

// Compared whole, so the order of the keys and each CRLF count. The three sections differ only in
// posY, which grows by 200: 700, 900, 1100.
const char FirstRunFile[] = "[Info]\r\n"
                            "Creator=Quorrin\r\n"
                            "Email=quorrin@example.org\r\n"
                            "[Adaptor1]\r\n"
                            "MaxUploadSpeed=10\r\n"
                            "MaxDownloadSpeed=15\r\n"
                            "TotalRecieved=0\r\n"
                            "TotalSend=0\r\n"
                            "ShowWindow=1\r\n"
                            "posX=500\r\n"
                            "posY=700\r\n"
                            "Skin=ANALOGE\r\n"
                            "[Adaptor2]\r\n"
                            "MaxUploadSpeed=10\r\n"
                            "MaxDownloadSpeed=15\r\n"
                            "TotalRecieved=0\r\n"
                            "TotalSend=0\r\n"
                            "ShowWindow=1\r\n"
                            "posX=500\r\n"
                            "posY=900\r\n"
                            "Skin=ANALOGE\r\n"
                            "[Adaptor3]\r\n"
                            "MaxUploadSpeed=10\r\n"
                            "MaxDownloadSpeed=15\r\n"
                            "TotalRecieved=0\r\n"
                            "TotalSend=0\r\n"
                            "ShowWindow=1\r\n"
                            "posX=500\r\n"
                            "posY=1100\r\n"
                            "Skin=ANALOGE\r\n";

// Compared character by character, including the blanks around the line breaks and the two full
// stops at the end.
const char Notice[] = "This is maybe the first time that you use this application ! \r\n"
                      " The settings values will be default ...\r\n"
                      "The next time it will use the previous settings ..";

// Opened without text mode, so that CRs stay visible. The marker for a file that cannot be opened
// keeps it apart from an empty one, which gives an empty string.
std::string settingsBytes()
{
    QFile file(SettingsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

// Replaces the whole content. The length is passed along so that NUL bytes, as in the UTF-16 case,
// reach the file. A failed ASSERT leaves only this helper, and the calling test goes on.
void writeSettings(const std::string& content)
{
    QFile file(SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.data(), static_cast<qint64>(content.size()));
}

// The fallback is Missing, so a key or section that is not in the file comes back as exactly that
// value.
QString read(int adaptor, const char* key)
{
    return GetIniValue(SettingsFilePath(), AdaptorSectionName(static_cast<std::int16_t>(adaptor)), QLatin1String(key),
                       Missing);
}

class SettingsFile : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test writes its settings into
    // the directory the test program was started from.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    testsupport::TemporaryCurrentDir m_dir;
    forms::MsgBoxRecorder m_boxes;
};

} // namespace

TEST_F(SettingsFile, FirstRunShowsTheNoticeOnceAndWritesTheDefaults)
{
    // Starts as true so that the check below also fails if the hook is never called.
    bool fileBeforeNotice = true;
    // Looks at the disk at the moment of the box: the notice has to come before the file is
    // created.
    m_boxes.onBox = [&](const forms::MsgBoxRecorder::Box&) { fileBeforeNotice = FileExists(SettingsFilePath()); };

    CreateDefaultSettings();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].text, QLatin1String(Notice));
    EXPECT_EQ(m_boxes.boxes()[0].icon, forms::MsgIcon::Information);
    EXPECT_EQ(m_boxes.boxes()[0].title, forms::ApplicationTitle());
    EXPECT_FALSE(fileBeforeNotice);
    EXPECT_EQ(settingsBytes(), FirstRunFile);

    // The file now exists, so this call must neither show a box nor change a byte.
    CreateDefaultSettings();
    EXPECT_EQ(m_boxes.boxes().size(), 1u) << "the second start showed the notice again";
    EXPECT_EQ(settingsBytes(), FirstRunFile);

    EXPECT_EQ(read(3, "posY"), QStringLiteral("1100"));
    // Defaults cover three adapters only; the fourth has no section, and each key falls back.
    for (const char* key : AdaptorKeys)
        EXPECT_EQ(read(4, key), Missing) << "adapter 4, " << key;
}

TEST_F(SettingsFile, AnExistingFileIsNeverCompleted)
{
    // That a file exists is enough to stop the defaults: a partial section, an empty file and
    // plain junk all keep their bytes. None of them holds adapter 2, so its keys stay missing
    // instead of being filled in.
    for (const std::string content : {"[Adaptor1]\r\nposX=1\r\n", "", "junk"}) {
        writeSettings(content);
        CreateDefaultSettings();
        EXPECT_TRUE(m_boxes.boxes().empty());
        EXPECT_EQ(settingsBytes(), content);
        for (const char* key : AdaptorKeys)
            EXPECT_EQ(read(2, key), Missing) << "adapter 2, " << key;
    }
}

TEST_F(SettingsFile, ValuesAreKeptOnOneLineCutTo254AndReadWithoutBlanks)
{
    const QString file = SettingsFilePath();
    // CR and LF each turn into one blank, so CRLF gives two: the value is stored as "a  b c d" on
    // a single line, and the key after it stays intact.
    PutIniValue(file, QStringLiteral("S"), QStringLiteral("broken"), QStringLiteral("a\r\nb\nc\rd"));
    PutIniValue(file, QStringLiteral("S"), QStringLiteral("long"), QString(300, QLatin1Char('L')));
    PutIniValue(file, QStringLiteral("S"), QStringLiteral("padded"), QStringLiteral("  12 \t "));
    PutIniValue(file, QStringLiteral("S"), QStringLiteral("after"), QStringLiteral("x"));

    // Cutting and trimming belong to reading. The file holds all 300 letters and the blanks around
    // 12, while GetIniValue returns 254 letters and a bare 12.
    EXPECT_EQ(settingsBytes(),
              "[S]\r\nbroken=a  b c d\r\nlong=" + std::string(300, 'L') + "\r\npadded=  12 \t \r\nafter=x\r\n");
    EXPECT_EQ(GetIniValue(file, QStringLiteral("S"), QStringLiteral("broken"), Missing), QStringLiteral("a  b c d"));
    EXPECT_EQ(GetIniValue(file, QStringLiteral("S"), QStringLiteral("long"), Missing), QString(254, QLatin1Char('L')));
    // Section and key are found whatever their case: s matches [S], and PADDED matches padded.
    EXPECT_EQ(GetIniValue(file, QStringLiteral("s"), QStringLiteral("PADDED"), Missing), QStringLiteral("12"));
    EXPECT_EQ(GetIniValue(file, QStringLiteral("S"), QStringLiteral("none"), Missing), Missing);
}

TEST_F(SettingsFile, AdaptorSettingsChangeOnlyTheirOwnLine)
{
    CreateDefaultSettings();
    // The total is too large for 32 bits; it is handed over and stored as text.
    SaveAdaptorSetting(2, QStringLiteral("TotalRecieved"), QStringLiteral("123456789012"));
    std::string expected = FirstRunFile;
    const std::string old = "TotalRecieved=0\r\n";
    // The same line stands in all three sections, so the search starts at [Adaptor2] to reach the
    // second one.
    expected.replace(expected.find(old, expected.find("[Adaptor2]")), old.size(), "TotalRecieved=123456789012\r\n");
    EXPECT_EQ(settingsBytes(), expected);

    // A higher adapter gets a section of just the keys written for it.
    SaveAdaptorSetting(4, QStringLiteral("ShowWindow"), QStringLiteral("0"));
    SaveAdaptorSetting(4, QStringLiteral("Skin"), QStringLiteral("DIGITAL"));
    // The new section goes to the end of the file, with its keys in the order they were saved.
    expected += "[Adaptor4]\r\nShowWindow=0\r\nSkin=DIGITAL\r\n";
    EXPECT_EQ(settingsBytes(), expected);
    EXPECT_EQ(read(4, "Skin"), QStringLiteral("DIGITAL"));
    EXPECT_EQ(read(4, "posX"), Missing);
}

TEST_F(SettingsFile, NumbersWrittenByHandReadAsTheWindowConvertsThem)
{
    // Both numbers end in a half, which CInt rounds to the even neighbour: 612.5 becomes 612 and
    // 613.5 becomes 614. Rounding halves up would give 613 for the first.
    writeSettings("[Adaptor1]\r\nposX= 612.5 \r\nposY=613.5\r\n");
    EXPECT_EQ(forms::CInt(read(1, "posX")), 612);
    EXPECT_EQ(forms::CInt(read(1, "posY")), 614);
}

TEST_F(SettingsFile, ThePathFollowsTheCurrentDirectory)
{
    EXPECT_EQ(SettingsFilePath(), m_dir.path() + QStringLiteral("/SettingsNet.INI"));
    SaveAdaptorSetting(1, QStringLiteral("Skin"), QStringLiteral("DIGITAL"));
    {
        // The current directory while this block runs, so the same lookup finds no file here. Its
        // destructor returns to the fixture's directory, on which the read after the block relies.
        testsupport::TemporaryCurrentDir other;
        ASSERT_TRUE(other.isValid());
        EXPECT_EQ(SettingsFilePath(), other.path() + QStringLiteral("/SettingsNet.INI"));
        EXPECT_EQ(read(1, "Skin"), Missing);
    }
    EXPECT_EQ(read(1, "Skin"), QStringLiteral("DIGITAL"));

    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
    const QString atRoot = SettingsFilePath();
    // Back before the comparison, so that the fixture's directory is current again whatever the
    // result.
    ASSERT_TRUE(QDir::setCurrent(here));
    // The separator is added even though the root's path is itself a slash, hence two of them.
    EXPECT_EQ(atRoot, QStringLiteral("//SettingsNet.INI"));
}

TEST_F(SettingsFile, ARemovedCurrentDirectoryGetsNoFileAnywhereElse)
{
    const QString atRoot = QStringLiteral("/SettingsNet.INI");
    if (QFile::exists(atRoot))
        GTEST_SKIP() << "there is a settings file at the root already, which this test must not touch";

    const QString previous = QDir::currentPath();
    {
        testsupport::TemporaryCurrentDir gone;
        ASSERT_TRUE(gone.isValid());
        // Removes the directory the process stands in. A path built from an empty directory name
        // would then be /SettingsNet.INI, which is the place looked at afterwards.
        ASSERT_EQ(rmdir(qPrintable(gone.path())), 0);
        CreateDefaultSettings();
        SaveAdaptorSetting(1, QStringLiteral("Skin"), QStringLiteral("DIGITAL"));
        EXPECT_EQ(read(1, "Skin"), Missing);
    }
    // Remembered before the clean-up, because a leaked file has to go before the check reports it.
    const bool leaked = QFile::exists(atRoot);
    if (leaked)
        QFile::remove(atRoot);
    EXPECT_FALSE(leaked) << "the settings went to the root directory";
    // The notice is shown even though no file could be made after it.
    EXPECT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(QDir::currentPath(), previous);
}

// Run as a user who may not write the directory: root may write anywhere.
TEST_F(SettingsFile, AnUnwritableDirectoryLosesEveryWriteAndReadsNothing)
{
    // Listing and entering stay allowed; only creating, renaming and removing entries is refused.
    ASSERT_EQ(chmod(qPrintable(m_dir.path()), 0555), 0);
    const int code = testsupport::runInChild(
        [this] {
            // Code 2 says that the directory can still be written, so nothing could be shown here;
            // the parent turns it into a skip.
            if (access(".", W_OK) == 0)
                return 2;
            CreateDefaultSettings();
            CreateDefaultSettings();
            SaveAdaptorSetting(1, QStringLiteral("TotalRecieved"), QStringLiteral("5"));
            // Counted inside the child, since the boxes it records stay in its own memory.
            if (m_boxes.boxes().size() != 2)
                return 3; // every start shows the notice
            if (FileExists(SettingsFilePath()))
                return 4;
            for (const char* key : AdaptorKeys) {
                if (read(1, key) != Missing)
                    return 5;
            }
            // Hidden entries are listed as well, so a temporary file with a leading dot would also
            // give 6.
            return QDir(QStringLiteral(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()
                ? 0
                : 6; // nothing left behind either
        },
        true);
    // Restored before the skip below can leave the test, since the temporary directory has to be
    // removed at the end.
    ASSERT_EQ(chmod(qPrintable(m_dir.path()), 0700), 0);
    if (code == testsupport::ChildCannotDropRoot || code == 2)
        GTEST_SKIP() << "cannot run as a user that is kept from writing the directory";
    EXPECT_EQ(code, 0);
}

TEST_F(SettingsFile, AFileInAnUnwritableDirectoryStaysAsItWas)
{
    CreateDefaultSettings();
    // The child may write the file itself, and only the directory refuses. That the save still
    // changes nothing shows that saving depends on the directory's permission, not just on the
    // file's.
    ASSERT_EQ(chmod(qPrintable(SettingsFilePath()), 0666), 0);
    ASSERT_EQ(chmod(qPrintable(m_dir.path()), 0555), 0);
    const int code = testsupport::runInChild(
        [] {
            if (access(".", W_OK) == 0)
                return 2;
            SaveAdaptorSetting(1, QStringLiteral("TotalRecieved"), QStringLiteral("5"));
            // The save before this one would alter an existing line, this one would append a
            // section; neither may reach the file.
            SaveAdaptorSetting(5, QStringLiteral("Skin"), QStringLiteral("DIGITAL"));
            return read(1, "TotalRecieved") == QStringLiteral("0") ? 0 : 3;
        },
        true);
    ASSERT_EQ(chmod(qPrintable(m_dir.path()), 0700), 0);
    if (code == testsupport::ChildCannotDropRoot || code == 2)
        GTEST_SKIP() << "cannot run as a user that is kept from writing the directory";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(settingsBytes(), FirstRunFile);
}

// An old home directory named in Latin-1 ("j\xF6rg"): the file is found and written there,
// not in a directory whose name lost a byte on the way.
TEST_F(SettingsFile, ADirectoryNameThatIsNoUtf8StillHoldsTheFile)
{
    // The byte F6 is appended after encodeName, as raw bytes, and the directory is made and
    // entered with system calls, so that no conversion by Qt touches it.
    const QByteArray name = QFile::encodeName(m_dir.path()) + "/j\xF6rg";
    ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
    ASSERT_EQ(::chdir(name.constData()), 0);

    CreateDefaultSettings();
    CreateDefaultSettings();
    SaveAdaptorSetting(2, QStringLiteral("TotalRecieved"), QStringLiteral("7777777777"));
    // Taken while the directory is current and used after moving to the root, so the later read
    // succeeds only if the path itself leads back to the directory.
    const QString path = SettingsFilePath();
    std::array<char, 4096> here{};
    ASSERT_NE(::getcwd(here.data(), here.size()), nullptr);
    ASSERT_EQ(::chdir("/"), 0);

    EXPECT_EQ(m_boxes.boxes().size(), 1u) << "the first-run notice came again";
    struct stat info
    { };
    // Asked with the raw bytes of the name, so a file written under a converted name would not
    // pass.
    EXPECT_EQ(::stat((name + "/SettingsNet.INI").constData(), &info), 0) << "no file in the directory itself";
    EXPECT_EQ(QByteArray(here.data()), name);
    EXPECT_EQ(GetIniValue(path, QStringLiteral("Adaptor2"), QStringLiteral("TotalRecieved"), Missing),
              QStringLiteral("7777777777"));
    EXPECT_TRUE(FileExists(path));
    // Qt itself cannot name it, so neither can the temporary directory's clean-up.
    ::unlink((name + "/SettingsNet.INI").constData());
    EXPECT_EQ(::rmdir(name.constData()), 0) << "something else was left in the directory";
}

// A settings file the program cannot use, or a directory it cannot write, is told in one
// line on stderr that says what the program does about it, once however often it reads
// and saves; the message boxes stay as they were.
TEST_F(SettingsFile, EveryFileThatCannotBeUsedIsToldOnceOnStderr)
{
    // Apart from the child's own codes 0, 2, 3 and 4; 10 plus the number of lines would need 80
    // lines to reach it.
    constexpr int CannotArrange = 90;
    // Each case in a directory of its own, the current one.
    const auto here = [] { return QDir::currentPath().toStdString(); };
    // Worked out at each call, because the loop below moves to a new directory for each case after
    // the table is built.
    const auto settings = [] { return SettingsFilePath().toStdString(); };
    struct Case
    {
        const char* what;
        // Made as root before the child starts, and in the child (after dropping root).
        std::function<bool()> arrange;
        // May be empty. The full disk has to be arranged here, because unshare affects only the
        // calling process and the mount disappears together with the child.
        std::function<bool()> arrangeInChild;
        bool dropRoot;
        // Pieces that must all occur in the one line; their order and the words between them are
        // not checked.
        std::vector<QString> said;
        // Boxes the child should have recorded: 0 where the file counts as present, 2 where both
        // starts find none.
        std::size_t notices;
    };
    // Taken from strerror, so the expected text follows the system's own wording.
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    const Case cases[] = {
        {"a file over 1 MiB",
         [&] {
             std::string big = "[Adaptor1]\r\nposX=1\r\n";
             // 2 << 20 bytes are 2 MiB, which the line reports as 2.0 MiB. The start is a usable
             // section, so only the size stands in the way.
             big.resize(2 << 20, ';');
             writeSettings(big);
             return true;
         },
         {},
         false,
         {QStringLiteral("SettingsNet.INI is 2.0 MiB, more than the 1 MiB Kelparo reads"),
          QStringLiteral("the windows open with the first-run values, and nothing is saved")},
         0},
        {"a file in UTF-16",
         [&] {
             // A byte order mark, then [A] and CRLF with two bytes per character. The length 12 is
             // given because the text would otherwise end at the first NUL.
             writeSettings(std::string("\xFF\xFE[\0A\0]\0\r\0\n\0", 12));
             return true;
         },
         {},
         false,
         {QStringLiteral("SettingsNet.INI is in UTF-16"), QStringLiteral("nothing is saved")},
         0},
        {"a directory in its place",
         [&] { return ::mkdir(settings().c_str(), 0755) == 0; },
         {},
         false,
         {QStringLiteral("SettingsNet.INI is a directory, not a file"),
          QStringLiteral("the first-run notice shows at every start")},
         2},
        {"a FIFO in its place",
         [&] { return ::mkfifo(settings().c_str(), 0644) == 0; },
         {},
         false,
         {QStringLiteral("SettingsNet.INI is a FIFO, not a file")},
         2},
        {"a link that leads nowhere",
         [&] { return ::symlink("nowhere", settings().c_str()) == 0; },
         {},
         false,
         {QStringLiteral("SettingsNet.INI is a symbolic link that Kelparo does not follow")},
         2},
        {"a directory nothing can be written in",
         [&] { return ::chmod(here().c_str(), 0555) == 0; },
         [] { return ::access(".", W_OK) != 0; },
         true,
         {QStringLiteral("cannot create /"), QStringLiteral("/SettingsNet.INI (%1)").arg(denied),
          QStringLiteral("the first-run notice shows again at the next start")},
         2},
        {"a read-only file",
         [&] {
             writeSettings(FirstRunFile);
             // 0755 lets the child enter the directory after dropping root, so that it meets the
             // file's mode and not a closed directory.
             return ::chmod(settings().c_str(), 0444) == 0 && ::chmod(here().c_str(), 0755) == 0;
         },
         [] { return ::access(SettingsFilePath().toLocal8Bit().constData(), W_OK) != 0; },
         true,
         {QStringLiteral("SettingsNet.INI is read-only"), QStringLiteral("until it is made writable")},
         0},
        {"a file that cannot be read",
         [&] {
             writeSettings(FirstRunFile);
             return ::chmod(settings().c_str(), 0) == 0 && ::chmod(here().c_str(), 0755) == 0;
         },
         [] { return ::access(SettingsFilePath().toLocal8Bit().constData(), R_OK) != 0; },
         true,
         {QStringLiteral("cannot read /"), QStringLiteral("/SettingsNet.INI (%1)").arg(denied)},
         0},
        {"a full disk",
         [] { return true; },
         [&] {
             // A small file system of its own in the directory's place, filled to the last byte.
             if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                 || ::mount("kelparo-full", here().c_str(), "tmpfs", 0, "size=64k") != 0
                 || ::chdir(here().c_str()) != 0)
                 return false;
             // Has to come before the disk fills up, so that there is a file to keep. It also
             // shows the one notice this case expects; the two starts below add none.
             CreateDefaultSettings();
             const int filler = ::open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             const std::string block(4096, 'x');
             while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
             }
             // Single bytes use up whatever room a whole block no longer fits into.
             while (filler >= 0 && ::write(filler, block.data(), 1) > 0) {
             }
             // errno comes from the write that ended the loop; any reason but ENOSPC means that
             // the disk is not what stopped it.
             return filler >= 0 && errno == ENOSPC;
         },
         false,
         {QStringLiteral("cannot save /"),
          QStringLiteral("/SettingsNet.INI (%1)").arg(QString::fromLocal8Bit(std::strerror(ENOSPC))),
          QStringLiteral("the file keeps what it held, and Kelparo tries again at the next save")},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TemporaryCurrentDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(c.arrange()) << std::strerror(errno);
        m_boxes.clear();
        const int code = testsupport::runInChild(
            [&c, this] {
                if (c.arrangeInChild && !c.arrangeInChild())
                    return CannotArrange;
                // Starts after the arrangement, so only the starts and saves below are counted.
                testsupport::LogCapture log;
                // The line explains the notice, so it comes before it.
                qsizetype toldBeforeNotice = -1;
                // Only the first box sets the number; -1 remains if no box appears.
                m_boxes.onBox = [&log, &toldBeforeNotice](const forms::MsgBoxRecorder::Box&) {
                    if (toldBeforeNotice < 0)
                        toldBeforeNotice = log.warnings("kelparo.settings").size();
                };
                // Two starts that each load a window, and three saves of its total.
                for (int start = 0; start < 2; ++start) {
                    CreateDefaultSettings();
                    // The values do not matter here; the reads are made for the warnings they
                    // might repeat.
                    for (const char* key : AdaptorKeys)
                        read(1, key);
                }
                for (int save = 0; save < 3; ++save)
                    SaveAdaptorSetting(1, QStringLiteral("TotalRecieved"), QStringLiteral("5"));
                const QStringList lines = log.warnings("kelparo.settings");
                // 10 means that nothing was said, 12 that two lines came.
                if (lines.size() != 1)
                    return 10 + static_cast<int>(lines.size());
                for (const QString& part : c.said) {
                    if (!lines.front().contains(part)) {
                        // The exit code cannot tell which piece is absent, so it is printed.
                        std::fprintf(stderr, "not said: %s\n", qPrintable(part));
                        return 2;
                    }
                }
                // Only 0 is wrong: a box came up before the line. The -1 of a case without boxes
                // passes.
                if (toldBeforeNotice == 0)
                    return 4;
                return m_boxes.boxes().size() == c.notices ? 0 : 3;
            },
            c.dropRoot);
        ::chmod(dir.path().toLocal8Bit().constData(), 0700);
        // Leaves out this one case, so the others still run where root or mount namespaces are not
        // to be had.
        if (code == CannotArrange || code == testsupport::ChildCannotDropRoot) {
            std::fprintf(stderr, "skipped: %s needs root and mount namespaces\n", c.what);
            continue;
        }
        EXPECT_EQ(code, 0) << "2: the line says too little, 3: the notices changed, 4: the line came after the notice, "
                              "1x: x lines on stderr";
    }
}
