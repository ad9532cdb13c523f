#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the real program says on stderr about a settings file it cannot use. A directory
# in the file's place: the line is there while the first-run notice is still up, and it
# is the only one after the windows opened and every save at Exit failed. A file of 2 MiB:
# one line, the windows open, and the file is the same byte for byte after Exit. Exit 77
# when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_settings_told
realprog_quiet_lab 198.51.100.1

log() { cat "$DESKTOP_DIR/$realprog_log.log" 2>/dev/null; }
settings_lines() { log | grep -c '^kelparo\.settings: '; }
said() { log | grep -q -F -- "$1"; }
one_window() { [ "$(realprog_monitor_windows | wc -l)" -ge 1 ]; }

# A directory where the file should be.
dir=$realprog_work/directory
mkdir -p "$dir/SettingsNet.INI"
realprog_start "$ns" "$dir"
desktop_poll 15 realprog_has_notice || realprog_fail "no first-run notice"
said "$dir/SettingsNet.INI is a directory, not a file" ||
    realprog_fail "nothing said while the notice is up: $(log | grep kelparo)"
realprog_answer_notice || realprog_fail "could not answer the notice"
desktop_poll 15 one_window || realprog_fail "no monitor window"
realprog_exit || realprog_fail "Exit did not end the program (status ${realprog_exit_status:-?})"
[ "$(settings_lines)" -eq 1 ] || realprog_fail "expected one line on stderr, got: $(log | grep kelparo)"
[ -d "$dir/SettingsNet.INI" ] || realprog_fail "the directory is gone"
realprog_note "told: $(log | grep '^kelparo\.settings: ')"

# A file over 1 MiB.
dir=$realprog_work/large
mkdir -p "$dir"
{
    printf '[Adaptor1]\r\nposX=500\r\nposY=700\r\n'
    head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' ';'
} >"$dir/SettingsNet.INI"
cp "$dir/SettingsNet.INI" "$realprog_work/large.before"
realprog_start "$ns" "$dir"
desktop_poll 15 one_window || realprog_fail "no monitor window"
realprog_has_notice && realprog_fail "the first-run notice showed for a file that is there"
realprog_exit || realprog_fail "Exit did not end the program (status ${realprog_exit_status:-?})"
said "$dir/SettingsNet.INI is 2.0 MiB, more than the 1 MiB Kelparo reads" ||
    realprog_fail "the large file was not told: $(log | grep kelparo)"
[ "$(settings_lines)" -eq 1 ] || realprog_fail "expected one line on stderr, got: $(log | grep kelparo)"
cmp -s "$dir/SettingsNet.INI" "$realprog_work/large.before" || realprog_fail "the large file was changed"
realprog_note "told: $(log | grep '^kelparo\.settings: ')"
echo "PASS"
