// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Profile (INI) files, read and written the way the settings module expects of them:
// "[section]" lines open a section, "key=value" lines hold its keys, section and key
// names match without regard to ASCII letter case, values come back without the blanks
// around them. Every other line (comments, blank lines, junk) is kept as it stands.
// A line we write ends as the file's lines do (LF, CR or CR LF, told by the first one), a
// replaced line as it did; a new file gets CR LF.
//
// A UTF-8 byte-order mark is skipped (and kept); CR alone ends a line as CR LF does. A file
// in an encoding we do not read (UTF-16, told by its mark or its NULs) reads as empty and
// is never written; so is a file larger than LargestProfileFile.
//
// A write builds the whole new file beside the old one, checks that every byte reached
// the disk and renames it over, so a crash or a full disk at any moment leaves either the
// old file, byte for byte, or the new one. The new file keeps the old one's mode, and its
// owner and group where we may set them. A symbolic link is followed only when it, every
// link after it and the file it ends at belong to us and lie in directories of ours (as
// dotfiles kept in a repository are linked); it then stays a link. A dangling link is
// never followed to create a file.
//
// Texts are 8-bit (the program passes them in the locale's encoding); file names are the
// bytes the system gives, whatever their encoding.

#include "platform/win_types.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// No settings file comes near this; a larger one is not read, so that a huge or runaway
// file cannot hold up the start or fill the memory.
inline constexpr std::int64_t LargestProfileFile = 1 << 20;

// Copies the value of `lpKeyName` in section `lpAppName` of the file, or `lpDefault`
// when the file, the section or the key is missing, into `lpReturnedString`: at most
// nSize - 1 characters and a terminating zero. Returns the number of characters copied,
// the zero not counted (0, and nothing written, when nSize is 0). A null section or key
// gives the default; a null default counts as "".
DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName);

// Sets `lpKeyName` = `lpString` in section `lpAppName`: an existing key is replaced in its
// own line, a new key goes to the end of its section, a new section to the end of the
// file, a missing file is created. Returns FALSE_ and leaves the file as it was when it
// cannot be written, or when a name or the value cannot be stored on one line (null, a CR
// or LF anywhere, "]" in a section name, "=" in a key name, a key name that is empty or
// begins with "[").
BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpString,
                                const char* lpFileName);

// Why the last GetPrivateProfileStringA or WritePrivateProfileStringA of this thread
// could not use its file, for telling the user. None after a call that could, and after a
// read of a file that is simply not there.
struct ProfileFailure
{
    enum class Kind {
        None,
        TooLarge,        // larger than LargestProfileFile (`size`), or a write would make it so (`error` EFBIG)
        Utf16,           // in an encoding we do not read
        NotAFile,        // a directory, a FIFO, a device or a socket (`type`, the S_IFMT bits)
        CannotRead,      // there, but it could not be read (`error`)
        ReadOnly,        // its mode does not let us write it
        LinkNotFollowed, // a symbolic link we do not follow to write, or one that leads nowhere
        CannotWrite,     // the new file could not be made or put in place (`error`)
        CannotStore,     // a name or the value cannot be written on one line
    };
    Kind kind = Kind::None;
    int error = 0;
    std::int64_t size = 0;
    mode_t type = 0;
    // The write would have created the file.
    bool creating = false;
};
ProfileFailure LastProfileFailure();

// While one is alive (on this thread), reads of a file share one reading of it, as long
// as the file keeps its identity, size and times; a window's load reads seven keys in a
// row. A write of ours starts a fresh reading.
class ProfileReadBurst final
{
public:
    struct Cache;

    ProfileReadBurst();
    ~ProfileReadBurst();
    ProfileReadBurst(const ProfileReadBurst&) = delete;
    ProfileReadBurst& operator=(const ProfileReadBurst&) = delete;

private:
    // Null inside another burst, which then serves both.
    std::unique_ptr<Cache> m_cache;
};

// A path as the system gives it (bytes that need not be UTF-8) and back, losing nothing:
// where QFile::decodeName keeps every byte we use it; otherwise each byte that is no
// UTF-8 becomes a lone surrogate U+DC80..U+DCFF, which encodePath turns back into it.
QString decodePath(const QByteArray& bytes);
QByteArray encodePath(const QString& path);

// True when `path` names an existing file (a directory is no file; a symbolic link counts
// as what it points to).
bool FileExists(const QString& path);

// Removes what saves that were cut short (a kill, a power cut) left of their new files
// beside `fileName` in `directory`: plain files of ours, named as only a save names them,
// and nothing through a link. Call it only while no other process can be saving there.
// Returns how many went.
std::size_t RemoveProfileTemporaries(int directory, const char* fileName);
