// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// modINI: the settings file "SettingsNet.INI" in the current directory. There is no copy
// in memory: every read and every write goes to the file, and every access works out the
// path afresh, so changing the current directory moves the file.

#include <QString>

#include <cstdint>

namespace modINI {

inline constexpr char SettingsFileName[] = "SettingsNet.INI";
// What every read of the program passes as the default: a missing file, section or key.
inline constexpr char MissingValue[] = "?";
// Adapter n's section is this prefix and n in decimal: "Adaptor1", "Adaptor2", ...
inline constexpr char AdaptorSectionPrefix[] = "Adaptor";
// The contact address the first run writes as "Email"; the About box shows it too.
inline constexpr char ContactEmail[] = "quorrin@example.org";

// The current directory at this moment, "/", and the file name.
QString SettingsFilePath();

// "Adaptor" and the decimal number.
QString AdaptorSectionName(std::int16_t adaptor);

// The value of `key` in `section` of `fileName`, or `defaultValue`; at most 254
// characters, without the blanks around it. Never fails.
QString GetIniValue(const QString& fileName, const QString& section, const QString& key, const QString& defaultValue);

// Writes `key` = `value` into `section` of `fileName`, with every CR and LF of the value
// turned into a blank. A write that cannot be made changes nothing; why is told on stderr,
// once for each kind of failure.
void PutIniValue(const QString& fileName, const QString& section, const QString& key, const QString& value);

// PutIniValue into section "Adaptor" + `adaptor` of the file at SettingsFilePath().
void SaveAdaptorSetting(std::int16_t adaptor, const QString& key, const QString& value);

// When there is no file at SettingsFilePath(): shows the first-run notice, then writes
// the "Info" section and the defaults of adapters 1, 2 and 3. An existing file is left
// alone, whatever it holds.
void CreateDefaultSettings();

// The notice's text, as CreateDefaultSettings() shows it.
QString FirstRunNoticeText();

} // namespace modINI
