#pragma once
// Profile (INI) files, read and written the way the settings module expects of them:
// "[section]" lines open a section, "key=value" lines hold its keys, section and key
// names match without regard to ASCII letter case, values come back without the blanks
// around them. Every other line (comments, blank lines, junk) is kept as it stands.
// Lines we write end in CR LF; files with LF-only lines read the same.
//
// A write builds the whole new file beside the old one, flushes it and renames it over,
// so a crash or a full disk at any moment leaves either the old file or the new one.
// A file that is a symbolic link stays one: the new content goes to its target.
//
// Texts are 8-bit (the program passes them in the locale's encoding).

#include "platform/win_types.h"

#include <QString>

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

// True when `path` names an existing file (a directory is no file; a symbolic link counts
// as what it points to).
bool FileExists(const QString& path);
