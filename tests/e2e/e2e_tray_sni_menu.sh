#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktops: xfce
# The tray menu on a StatusNotifier host (xfce4-panel with a session bus), which draws an
# icon's menu itself from the one the program exports on the bus and never tells the
# program of a right click. Two monitor windows. A right click on the icon opens the
# panel's popup with our items (About, a group per window, Exit) and not the panel's own
# menu; the exported menu reads item by item as ours does, with check marks and greying;
# choosing a window's address there hides it and the group turns gray, choosing it again
# brings it back; a window the window manager minimises is shown unchecked when the menu
# opens; About opens the About box. A middle and a left click open our own popup, with
# its painted title bar. A new adapter rebuilds the menu, and the panel shows the new one.
# "Exit" chosen in the panel's popup ends the program. Pictures of each menu go under the
# artifacts folder, desktops/<desktop>-*.png.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_tray_sni_menu
if ! command -v gdbus >/dev/null; then
    echo "skipped: reading the exported menu needs gdbus (scripts/install-deps installs it)" >&2
    exit 77
fi
shots=$realprog_artifacts/desktops
mkdir -p "$shots"
realprog_first_start 198.51.100.1 203.0.113.1

bus_call() { gdbus call --session --timeout 5 "$@" 2>/dev/null; }

# Our StatusNotifierItem, "service path": the registered item whose connection is ours.
sni_item() {
    local entry service pid
    for entry in $(bus_call --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'"); do
        service=${entry%%/*}
        pid=$(bus_call --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "$service" | grep -o '[0-9][0-9]*' | tail -n 1)
        if [ "$pid" = "$realprog_pid" ]; then
            echo "$service /${entry#*/}"
            return 0
        fi
    done
    return 1
}

desktop_poll 20 sni_item || realprog_fail "the icon did not register as a StatusNotifierItem"
read -r service item_path < <(sni_item)
menu_path=$(bus_call --dest "$service" --object-path "$item_path" --method org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem Menu | grep -o "'[^']*'" | tr -d "'")
realprog_note "item $service$item_path, menu $menu_path"
[ -n "$menu_path" ] && [ "$menu_path" != /NO_DBUSMENU ] ||
    realprog_fail "the icon exports no menu (Menu=$menu_path): the panel shows its own on a right click"

# The exported menu, a line per item: "label|enabled|checked", "-" for a separator.
exported_menu() {
    bus_call --dest "$service" --object-path "$menu_path" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' |
        python3 -c '
import ast, re, sys
text = sys.stdin.read()
# GVariant text to a Python literal: drop the type annotations and variant brackets
# outside the quoted strings.
out, i = [], 0
while i < len(text):
    c = text[i]
    if c == "'"'"'":
        j = i + 1
        while text[j] != "'"'"'":
            j += 2 if text[j] == "\\" else 1
        out.append(text[i:j + 1])
        i = j + 1
        continue
    if c in "<>":
        i += 1
        continue
    m = re.match(r"(@[a-z{}()]+|uint32|int32|objectpath|true|false)\b ?", text[i:])
    if m:
        word = m.group(1)
        out.append({"true": "True", "false": "False"}.get(word, ""))
        i += len(m.group(0))
        continue
    out.append(c)
    i += 1
revision, (root, props, children) = ast.literal_eval("".join(out))
for _, p, _ in children:
    if p.get("type") == "separator":
        print("-")
    else:
        checked = 1 if p.get("toggle-type") == "checkmark" and p.get("toggle-state") == 1 else 0
        print("%s|%d|%d" % (p.get("label", "").rstrip(), 1 if p.get("enabled", True) else 0, checked))
'
}

# The menu as it must read with window 1 and window 2 shown (1) or hidden (0).
expected_menu() {
    local shown address
    echo "About|1|0"
    for shown in "$1:198.51.100.1" "$2:203.0.113.1"; do
        address=${shown#*:}
        shown=${shown%%:*}
        echo "-"
        echo "$(caption_of "$address")|1|$shown"
        echo "Change Scale|$shown|0"
        echo "View More|$shown|0"
        echo "Show Digital|$shown|0"
    done
    echo "-"
    echo "Exit|1|0"
}

# A window's caption item is the window's own title.
caption_of() {
    local id
    id=$(xdotool search --name "^${1//./\\.} " 2>/dev/null | head -n 1)
    [ -n "$id" ] && xdotool getwindowname "$id"
}
caption1=$(caption_of 198.51.100.1)
[ -n "$caption1" ] || realprog_fail "no title for window 1"

menu_reads() { [ "$(exported_menu)" = "$(expected_menu "$1" "$2")" ]; }

# expect_menu <shown 1> <shown 2> <what>: waits for the exported menu to read so.
expect_menu() {
    if ! desktop_poll 5 menu_reads "$1" "$2"; then
        echo "--- exported:" >&2
        exported_menu >&2
        echo "--- expected:" >&2
        expected_menu "$1" "$2" >&2
        realprog_fail "$3: the exported menu does not read as ours does"
    fi
}

read -r ix iy < <(desktop_wait_tray_icon_centre kelparo 20) || realprog_fail "no icon in the panel"
realprog_note "icon at $ix,$iy"

# click_icon <button>: two clicks closer than the double-click interval make a double click.
click_icon() {
    sleep 0.5
    desktop_click "$ix" "$iy" "$1"
}

# host_menu <what>: a right click; the panel's popup opens and is captured; prints its id.
host_menu() {
    local popup geometry
    click_icon 3
    popup=$(desktop_wait_host_popup kelparo 5) || realprog_fail "$1: a right click opened no menu"
    sleep 0.3 # let it paint
    read -r px py pw ph < <(desktop_window_geometry "$popup")
    import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$shots/$DESKTOP_KIND-$1.png"
    echo "$popup"
}

# choose <what> <keys...>: keys into the panel's open popup; it closes.
choose() {
    local what=$1
    shift
    desktop_key "$@"
    desktop_wait_no_host_popup kelparo 5 || realprog_fail "$what: the panel's popup stayed open"
}

expect_menu 1 1 "both windows shown"

popup=$(host_menu right-click) || exit 1
# What the panel drew is ours, not its own "Properties / Move / Remove / Panel".
reading=$(desktop_popup_text "$popup")
realprog_note "the panel's popup reads: $(echo "$reading" | tr '\n' '/')"
for text in About "Change Scale" "View More" Exit; do
    grep -q "$text" <<<"$reading" || realprog_fail "the panel's popup has no \"$text\""
done
grep -q "Properties" <<<"$reading" && realprog_fail "the panel showed its own menu"
grep -q "198.51.100" <<<"$reading" || realprog_fail "the panel's popup has no group for 198.51.100.1"

# From nothing, Down lands on "About", the next one on window 1's address.
choose "hide window 1" Down Down Return
desktop_poll 5 sh -c "! xdotool search --onlyvisible --name '^198\\.51\\.100\\.1 ' >/dev/null" ||
    realprog_fail "choosing window 1's address in the panel's popup did not hide it"
expect_menu 0 1 "window 1 hidden"
host_menu window-1-hidden >/dev/null
choose "show window 1" Down Down Return
desktop_poll 5 realprog_window_for 198.51.100.1 || realprog_fail "choosing it again did not bring window 1 back"
expect_menu 1 1 "window 1 shown again"

# Minimised behind the menu's back: marked hidden as the menu opens.
xdotool windowminimize "$(realprog_window_for 203.0.113.1)" || realprog_fail "cannot minimise window 2"
desktop_poll 5 sh -c "! xdotool search --onlyvisible --name '^203\\.0\\.113\\.1 ' >/dev/null" ||
    realprog_fail "window 2 did not go"
sleep 0.5
host_menu window-2-minimised >/dev/null
expect_menu 1 0 "window 2 minimised"
choose "close the menu" Escape

about_box() { realprog_windows '^About Kelparo \.\.\.\.By Quorrin$' | head -n 1 | cut -d' ' -f1 | grep .; }
no_about_box() { ! about_box >/dev/null; }
host_menu about >/dev/null
choose "About" Down Return
desktop_poll 5 about_box || realprog_fail "About in the panel's popup opened no About box"
xdotool windowactivate --sync "$(about_box)" 2>/dev/null || true
desktop_key Escape
desktop_poll 5 no_about_box || realprog_fail "the About box did not close"

# The middle and the left button open our own popup, with its title bar.
for button in 2 1; do
    click_icon "$button"
    popup=$(desktop_wait_popup kelparo 5) || realprog_fail "button $button opened none of our popups"
    sleep 0.3
    read -r px py pw ph < <(desktop_window_geometry "$popup")
    import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$shots/$DESKTOP_KIND-button-$button.png"
    desktop_key Escape
    desktop_wait_no_popup kelparo 5 || realprog_fail "Escape left our popup open"
    desktop_find_popup kelparo >/dev/null && realprog_fail "our popup is still there"
    desktop_no_host_popup kelparo || realprog_fail "button $button also opened the panel's popup"
done

# A new adapter rebuilds the window set, the icon and its menu: the panel shows the new one.
netlab_dummy "$ns" kp2 198.51.100.7/24 || realprog_fail "cannot make kp2"
desktop_poll 20 realprog_window_for 198.51.100.7 || realprog_fail "no monitor window for the new adapter"
new_menu() {
    read -r service item_path < <(sni_item) || return 1
    menu_path=$(bus_call --dest "$service" --object-path "$item_path" --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierItem Menu | grep -o "'[^']*'" | tr -d "'")
    exported_menu | grep -q "^$(caption_of 198.51.100.7)|1|1$"
}
desktop_poll 10 new_menu || realprog_fail "the rebuilt menu has no group for the new adapter"
popup=$(host_menu rebuilt) || exit 1
grep -q "198.51.100.7" <<<"$(desktop_popup_text "$popup")" ||
    realprog_fail "the panel's popup after the rebuild has no group for the new adapter"
choose "close the menu" Escape

# From nothing, Up wraps to the last item: Exit.
host_menu exit >/dev/null
choose "Exit" Up Return
realprog_wait_end 15 || realprog_fail "Exit in the panel's popup did not end the program"
[ "$realprog_exit_status" -eq 0 ] || realprog_fail "the program ended with status $realprog_exit_status"
echo "PASS"
