#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktops: fluxbox
# The clean machine: a minimal Debian root (debootstrap --variant=minbase, from the mirror
# this machine's apt uses, kept between runs as a tarball in the build folder and unpacked
# afresh each run), the .deb that cpack makes from this build installed there with apt as
# a user installs it (dependencies and recommendations from the mirror), then:
# - every form in every state built inside the root against the root's fonts alone
#   (e2e_prog_text_fit), where no text may be cut off or run into another;
# - a new user of the root starts the menu entry's command on this desktop, inside a
#   network namespace with two addressed adapters: the first-run notice, one window per
#   address, the tray icon, "Exit", and the settings file with its sections;
# - the package is purged and nothing it installed is left.
# Pictures go to $KELPARO_ARTIFACTS/clean-machine/. Exit 77 when debootstrap cannot run
# here (not root, no debootstrap, no mirror configured or none that answers).
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_clean_machine
for tool in debootstrap chroot unshare mount cpack dpkg-deb wget tar; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)" >&2
        exit 77
    fi
done
fit_prog=${KELPARO_BUILD_DIR:?}/tests/e2e/e2e_prog_text_fit
[ -x "$fit_prog" ] || {
    echo "skipped: $fit_prog is not built" >&2
    exit 77
}
shots=$realprog_artifacts/clean-machine
mkdir -p "$shots"
# The root is large: it goes with the work folder on every way out, not only once a desktop runs.
trap desktop_cleanup EXIT
trap 'exit 130' INT TERM

# --- the mirror and suite this machine's apt uses ---------------------------------------------
# The first Debian archive among the deb822 sources or the one-line ones; the suite is
# this machine's own release, so that what the build linked against is what the root has.
clean_mirror() {
    local file uri
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' "$file" |
            grep -v -- '-security' | head -n 1)
        [ -n "$uri" ] && break
    done
    if [ -z "$uri" ]; then
        uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' |
            grep -v -- '-security' | head -n 1)
    fi
    [ -n "$uri" ] && echo "${uri%/}"
}
mirror=$(clean_mirror) || {
    echo "skipped: this machine's apt names no Debian mirror" >&2
    exit 77
}
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || {
    echo "skipped: /etc/os-release names no release to bootstrap" >&2
    exit 77
}
if ! timeout 20 wget -q -T 10 -t 1 -O /dev/null "$mirror/dists/$suite/Release"; then
    echo "skipped: the mirror $mirror does not answer for $suite" >&2
    exit 77
fi
realprog_note "mirror $mirror, suite $suite"

failures=()
clean_fail_later() {
    echo "FAIL: $*" >&2
    failures+=("$*")
}

# --- the .deb, as e2e_package makes it ---------------------------------------------------
out=$realprog_work/cpack
(cd "$KELPARO_BUILD_DIR" && cpack -G DEB -B "$out") >"$realprog_work/cpack.log" 2>&1 || {
    cat "$realprog_work/cpack.log" >&2
    realprog_fail "cpack -G DEB"
}
deb=$(ls "$out"/kelparo_*.deb 2>/dev/null | head -n 1)
[ -f "$deb" ] || realprog_fail "cpack made no kelparo_*.deb"
realprog_note "package: ${deb##*/}, Depends: $(dpkg-deb -f "$deb" Depends)"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ -z "$recommends" ] || realprog_note "Recommends: $recommends"

# --- the root: the cached bare one, unpacked afresh --------------------------------------
cache=$KELPARO_BUILD_DIR/clean-machine
key="$suite-$(printf '%s' "$mirror" | sha256sum | cut -c1-12)"
tarball=$cache/root-$key.tar.gz
# The packages apt fetched on earlier runs: the same file is not fetched twice.
archives=$cache/archives-$key
mkdir -p "$cache" "$archives/partial"
root=$realprog_work/root

# The root's mounts live in mount namespaces of its commands' own (unshare), so they end
# with those commands on every path; this only guards the removal of the folder.
realprog_on_cleanup() {
    if [ -n "${root:-}" ] && grep -qF " $root/" /proc/self/mounts; then
        grep -F " $root/" /proc/self/mounts | cut -d' ' -f2 | sort -r | xargs -r -n 1 umount -l
    fi
}

if [ ! -s "$tarball" ]; then
    realprog_note "bootstrapping $suite from $mirror (kept in $tarball)"
    boot=$realprog_work/boot
    if ! timeout 600 debootstrap --variant=minbase "$suite" "$boot" "$mirror" >"$realprog_work/debootstrap.log" 2>&1; then
        tail -n 30 "$realprog_work/debootstrap.log" >&2
        realprog_fail "debootstrap --variant=minbase $suite from $mirror"
    fi
    # Its packages are kept with the others apt fetches, not in the root.
    find "$boot/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec mv -t "$archives" {} +
    tar -C "$boot" --numeric-owner -czf "$tarball.$$" . && mv "$tarball.$$" "$tarball" ||
        realprog_fail "cannot keep the root in $tarball"
    rm -rf --one-file-system "$boot"
fi
mkdir -p "$root"
tar -C "$root" --numeric-owner -xzf "$tarball" || realprog_fail "cannot unpack $tarball"

# apt inside the root keeps the settings this machine's apt needs to reach the mirror.
apt-config dump 2>/dev/null |
    grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy|ftp::Proxy) ' >"$root/etc/apt/apt.conf.d/10host" || true
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
printf 'deb %s %s main\n' "$mirror" "$suite" >"$root/etc/apt/sources.list"

# clean_in_root <seconds> <command...>: a command inside the root as root, with /proc, /dev
# and the archive cache mounted for it alone; a proxy this machine's environment names
# goes along.
clean_in_root() {
    local seconds=$1
    shift
    timeout "$seconds" unshare --mount --propagation private sh -c '
        root=$1 archives=$2
        shift 2
        mount -t proc proc "$root/proc" && mount --bind /dev "$root/dev" &&
            mount --bind /dev/pts "$root/dev/pts" && mount --bind "$archives" "$root/var/cache/apt/archives" || exit 125
        exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive ${http_proxy:+http_proxy="$http_proxy"} \
            ${https_proxy:+https_proxy="$https_proxy"} ${no_proxy:+no_proxy="$no_proxy"} "$@"
    ' sh "$root" "$archives" "$@"
}

# --- installed with apt, as a user installs it -----------------------------------------------
cp "$deb" "$root/tmp/"
apt_log=$realprog_work/apt.log
clean_in_root 300 apt-get update >"$apt_log" 2>&1 || {
    tail -n 30 "$apt_log" >&2
    realprog_fail "apt-get update in the root"
}
clean_in_root 900 apt-get install -y "/tmp/${deb##*/}" >>"$apt_log" 2>&1 || {
    tail -n 40 "$apt_log" >&2
    realprog_fail "apt-get install of the package in the root"
}
# What the mirror no longer has goes from the kept packages; the rest serves the next run.
clean_in_root 60 apt-get autoclean >>"$apt_log" 2>&1 || true
cp "$apt_log" "$shots/apt.log"
clean_in_root 30 dpkg-query -W -f='${Status}\n' kelparo | grep -qx 'install ok installed' ||
    realprog_fail "kelparo is not installed in the root"
installed=$(clean_in_root 30 dpkg -L kelparo) || realprog_fail "dpkg -L kelparo"
fonts=$(clean_in_root 30 fc-list : family 2>/dev/null | sort -u | paste -sd ';')
realprog_note "font families in the root: ${fonts:-none (no fc-list)}"

clean_in_root 30 useradd -m -s /bin/sh kpuser || realprog_fail "useradd in the root"
uid=$(awk -F: '$1 == "kpuser" { print $3 }' "$root/etc/passwd")
gid=$(awk -F: '$1 == "kpuser" { print $4 }' "$root/etc/passwd")
user_home=$root/home/kpuser
runtime=/run/user/$uid
mkdir -p "$root$runtime"
chown "$uid:$gid" "$root$runtime"
chmod 700 "$root$runtime"

# --- every form against the root's fonts -------------------------------------------------
cp "$fit_prog" "$root/tmp/text_fit"
missing=$(clean_in_root 30 ldd /tmp/text_fit | grep 'not found')
[ -z "$missing" ] || clean_fail_later "the text-fit check lacks libraries in the root: $missing"
fit_log=$realprog_work/text_fit.log
clean_in_root 120 chroot --userspec="$uid:$gid" / env HOME=/home/kpuser XDG_RUNTIME_DIR="$runtime" \
    QT_QPA_PLATFORM=offscreen /tmp/text_fit /tmp/text_fit_pictures >"$fit_log" 2>"$realprog_work/text_fit.err"
fit_status=$?
grep -v '^This plugin does not support' "$realprog_work/text_fit.err" | head -n 20 >&2
sed 's/^/text fit: /' "$fit_log"
cp "$fit_log" "$shots/text_fit.txt"
cp "$root"/tmp/text_fit_pictures/*.png "$shots/" 2>/dev/null || true
case $fit_status in
0) ;;
1) clean_fail_later "texts run into each other or are cut off with the root's fonts (text_fit.txt)" ;;
*) clean_fail_later "the text-fit check could not build the forms (status $fit_status)" ;;
esac
rm -rf "$root/tmp/text_fit" "$root/tmp/text_fit_pictures"

# --- a new user starts it from the menu entry ---------------------------------------------
entry=$root/usr/share/applications/org.example.Kelparo.desktop
[ -f "$entry" ] || realprog_fail "the package has no menu entry"
command=$(sed -n 's/^Exec=//p' "$entry" | head -n 1)
[ -n "$command" ] || realprog_fail "the menu entry has no Exec"

desktop_start || realprog_fail "no desktop"
netlab_ns ns kp || realprog_fail "cannot make a namespace"
netlab_dummy "$ns" d0 198.51.100.1/24 || realprog_fail "cannot make an interface"
netlab_dummy "$ns" d1 203.0.113.1/24 || realprog_fail "cannot make an interface"
display=${DISPLAY#:}
display=${display%%.*}
[ -S "/tmp/.X11-unix/X$display" ] || realprog_fail "the display $DISPLAY has no socket in /tmp/.X11-unix"
mkdir -p -m 1777 "$root/tmp/.X11-unix"

# Inside the namespace, in a mount namespace of its own: besides /proc and /dev, the
# display's socket is all of this machine that the root sees. The command line ends in exec, so that the pid is
# the program's once the launcher has execed it.
desktop_spawn kelparo ip netns exec "$ns" unshare --mount --propagation private sh -c '
    root=$1 uid=$2 gid=$3 runtime=$4 display=$5 command=$6
    mount -t proc proc "$root/proc" && mount --bind /dev "$root/dev" &&
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || exit 125
    exec chroot --userspec="$uid:$gid" "$root" env -i HOME=/home/kpuser USER=kpuser LOGNAME=kpuser \
        SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY=":$display" \
        XDG_RUNTIME_DIR="$runtime" sh -c "cd && exec $command"
' sh "$root" "$uid" "$gid" "$runtime" "$display" "$command"
realprog_pid=$DESKTOP_LAST_PID

realprog_answer_notice || realprog_fail "no first-run notice"
cp "$realprog_artifacts/${realprog_name}_notice.png" "$shots/notice.png" 2>/dev/null
[ "$(readlink "/proc/$realprog_pid/root")" = "$root" ] ||
    realprog_fail "the program does not run inside the root ($(readlink "/proc/$realprog_pid/root"))"
exe=$(readlink "/proc/$realprog_pid/exe")
[ "${exe##*/}" = kelparo ] || realprog_fail "the running program is $exe, not kelparo"
[ "$(awk '/^Uid:/ { print $2 }' "/proc/$realprog_pid/status")" = "$uid" ] ||
    realprog_fail "the program does not run as the new user"
desktop_wait_tray_icon kelparo 15 >/dev/null || realprog_fail "no icon in the tray"
for address in 198.51.100.1 203.0.113.1; do
    desktop_poll 15 realprog_window_for "$address" || realprog_fail "no window for $address"
done
windows=$(realprog_monitor_windows)
realprog_note "windows: $(cut -d' ' -f2- <<<"$windows" | paste -sd '|')"
[ "$(wc -l <<<"$windows")" -eq 2 ] || realprog_fail "not one window per address: $windows"
sleep 1 # a tick or two on the meters
desktop_screenshot "$shots/desktop.png"
while read -r id title; do
    realprog_window_shot "$id" "$shots/window_${title%% *}.png"
done <<<"$windows"
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"

settings=$user_home/.config/kelparo/SettingsNet.INI
[ -s "$settings" ] || realprog_fail "no settings file in ~kpuser/.config/kelparo"
cp "$settings" "$shots/SettingsNet.INI"
settings_check "$settings" || realprog_fail "the settings file does not parse"
for section in Info Adaptor1 Adaptor2; do
    grep -q "^\[$section\]" "$settings" || realprog_fail "the settings file has no [$section]"
done
[ "$(settings_value "$settings" Adaptor1 ShowWindow)" = 1 ] || realprog_fail "[Adaptor1] ShowWindow is not 1"
owner=$(stat -c %u "$settings")
[ "$owner" = "$uid" ] || realprog_fail "the settings file belongs to uid $owner, not the user"

# --- purged, nothing left ---------------------------------------------------------------------
clean_in_root 120 apt-get remove --purge -y kelparo >>"$realprog_work/remove.log" 2>&1 || {
    tail -n 20 "$realprog_work/remove.log" >&2
    realprog_fail "apt-get remove --purge kelparo"
}
left=()
while read -r path; do
    [ -n "$path" ] && [ "$path" != /. ] || continue
    # A folder another package shares (/usr/share/icons/hicolor/...) stays with it.
    [ -d "$root$path" ] && [ ! -L "$root$path" ] && continue
    [ -e "$root$path" ] || [ -L "$root$path" ] && left+=("$path")
done <<<"$installed"
[ ${#left[@]} -eq 0 ] || realprog_fail "left after the purge: ${left[*]}"
realprog_note "purged: none of the package's $(grep -c . <<<"$installed") paths is left"
clean_in_root 30 dpkg-query -W -f='${Status}\n' kelparo 2>/dev/null | grep -q 'installed' &&
    realprog_fail "dpkg still lists kelparo"

if [ ${#failures[@]} -gt 0 ]; then
    printf 'FAIL: %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "PASS"
