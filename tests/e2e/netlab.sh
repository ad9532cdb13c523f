# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the end-to-end tests that run the real program on a network of their own:
# network namespaces made here, joined by veth pairs or given dummy interfaces, addresses
# from 198.51.100.0/24 and 203.0.113.0/24, traffic only between those namespaces, and
# everything removed again by netlab_cleanup (the callers' EXIT trap calls it).
#
# Loopback stays down in every namespace: without 127.0.0.1 the program's adapters are
# exactly the interfaces a test makes. IPv6 is off, and neighbours are permanent, so that
# the kernel sends nothing of its own that would move the counters.

netlab_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
netlab_prefix=kpe2e$$
netlab_namespaces=()

# Why this machine cannot run the network part ("" when it can).
netlab_unavailable() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "network namespaces need root"
    elif ! command -v ip >/dev/null; then
        echo "the ip command (iproute2) is not installed"
    elif ! command -v python3 >/dev/null; then
        echo "python3 is not installed (it paces the test traffic)"
    elif ! ip netns add "${netlab_prefix}probe" 2>/dev/null; then
        echo "this kernel or container does not allow network namespaces"
    else
        ip netns del "${netlab_prefix}probe"
        echo ""
    fi
}

# netlab_ns <variable> <short name>: makes the namespace and stores its full name in <variable>.
netlab_ns() {
    local netlab_full=${netlab_prefix}$2
    ip netns add "$netlab_full" || return 1
    netlab_namespaces+=("$netlab_full")
    printf -v "$1" %s "$netlab_full"
    ip netns exec "$netlab_full" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
}

# netlab_veth <ns1> <if1> <ns2> <if2> <address1/len> <address2/len>: a pair, addressed and up,
# with each side's neighbour entry made permanent.
netlab_veth() {
    local ns1=$1 if1=$2 ns2=$3 if2=$4 a1=$5 a2=$6
    ip link add "${netlab_prefix}a" type veth peer name "${netlab_prefix}b" || return 1
    ip link set "${netlab_prefix}a" netns "$ns1" name "$if1" || return 1
    ip link set "${netlab_prefix}b" netns "$ns2" name "$if2" || return 1
    ip -n "$ns1" addr add "$a1" brd + dev "$if1" || return 1
    ip -n "$ns2" addr add "$a2" brd + dev "$if2" || return 1
    ip -n "$ns1" link set "$if1" up || return 1
    ip -n "$ns2" link set "$if2" up || return 1
    ip -n "$ns1" neigh replace "${a2%/*}" lladdr "$(netlab_mac "$ns2" "$if2")" dev "$if1" nud permanent || return 1
    ip -n "$ns2" neigh replace "${a1%/*}" lladdr "$(netlab_mac "$ns1" "$if1")" dev "$if2" nud permanent
}

# netlab_dummy <ns> <if> [<address/len>]: an interface that carries nothing, up, addressed
# when asked: a dummy one, or an ifb one, or one end of a veth pair whose other end
# (<if>p, down, no address) stays beside it, on kernels without those drivers.
netlab_dummy() {
    ip -n "$1" link add "$2" type dummy 2>/dev/null ||
        ip -n "$1" link add "$2" type ifb 2>/dev/null ||
        ip -n "$1" link add "$2" type veth peer name "${2}p" || return 1
    ip -n "$1" link set "$2" up || return 1
    if [ -n "${3:-}" ]; then
        ip -n "$1" addr add "$3" brd + dev "$2"
    fi
}

netlab_mac() {
    ip -n "$1" -j link show dev "$2" | python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["address"])'
}

# netlab_bytes <ns> <if> rx|tx: the kernel's byte counter of the interface, as `ip -s link` gives it.
netlab_bytes() {
    ip -n "$1" -s -j link show dev "$2" |
        python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["stats64"][sys.argv[1]]["bytes"])' "$3"
}

# netlab_ifindex <ns> <if>
netlab_ifindex() { ip -n "$1" -o link show dev "$2" | cut -d: -f1; }

# netlab_traffic <from ns> <to ns> <to address> <port> <bytes per second> <seconds>: starts a
# sink in <to ns> and a paced sender in <from ns>, in the background; the sender's pid goes
# to netlab_sender_pid (the sink ends by itself two seconds after the sender is due to stop).
netlab_traffic() {
    local from=$1 to=$2 address=$3 port=$4 rate=$5 seconds=$6 log
    log=$(mktemp)
    ip netns exec "$to" timeout $((seconds + 10)) python3 "$netlab_dir/paced_udp.py" sink "$address" "$port" $((seconds + 2)) >"$log" 2>&1 &
    local tries
    for tries in $(seq 100); do
        grep -q "sink ready" "$log" && break
        sleep 0.05
    done
    rm -f "$log"
    ip netns exec "$from" timeout $((seconds + 10)) python3 "$netlab_dir/paced_udp.py" send "$address" "$port" "$rate" "$seconds" >/dev/null 2>&1 &
    netlab_sender_pid=$!
}

# netlab_wait_senders <seconds> <pid...>: waits that long at most for the senders to stop.
netlab_wait_senders() {
    local tries=$(($1 * 10))
    shift
    while [ "$tries" -gt 0 ]; do
        netlab_any_alive "$@" || return 0
        sleep 0.1
        tries=$((tries - 1))
    done
}

netlab_any_alive() {
    local pid
    for pid in "$@"; do
        kill -0 "$pid" 2>/dev/null && return 0
    done
    return 1
}

netlab_cleanup() {
    local ns pid
    # Also those of ours that a failed call did not get to record.
    for ns in $(ip netns list | cut -d' ' -f1); do
        case $ns in
        "$netlab_prefix"*) [[ " ${netlab_namespaces[*]} " == *" $ns "* ]] || netlab_namespaces+=("$ns") ;;
        esac
    done
    # Whatever still runs inside our namespaces (senders, sinks, the program) goes first.
    for ns in "${netlab_namespaces[@]}"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            kill "$pid" 2>/dev/null
        done
    done
    for ns in "${netlab_namespaces[@]}"; do
        ip netns del "$ns" 2>/dev/null
    done
    netlab_namespaces=()
}

# --- the settings file -------------------------------------------------------------------

# settings_check <file>: true when the file parses as a profile file and every section the
# program writes holds well-formed values; prints what is wrong otherwise.
settings_check() {
    python3 - "$1" <<'PY'
import re, sys
numeric = {"posx", "posy", "showwindow", "maxdownloadspeed", "maxuploadspeed", "totalrecieved", "totalsend"}
section = None
problems = []
try:
    text = open(sys.argv[1], "rb").read().decode("latin-1")
except OSError as e:
    sys.exit(f"cannot read: {e}")
for number, line in enumerate(text.split("\n"), 1):
    line = line.rstrip("\r")
    if not line.strip():
        continue
    m = re.fullmatch(r"\[([^\]]+)\]", line)
    if m:
        section = m.group(1)
        continue
    m = re.fullmatch(r"([^=]+)=(.*)", line)
    if not m or section is None:
        problems.append(f"line {number}: {line!r}")
        continue
    key, value = m.group(1).strip().lower(), m.group(2).strip()
    if section.lower().startswith("adaptor") and key in numeric and not re.fullmatch(r"-?\d+", value):
        problems.append(f"[{section}] {key}={value!r}")
if problems:
    sys.exit("; ".join(problems))
PY
}

# settings_value <file> <section> <key>: the value, "" when missing.
settings_value() {
    python3 - "$@" <<'PY'
import sys
path, want_section, want_key = sys.argv[1], sys.argv[2].lower(), sys.argv[3].lower()
section = None
try:
    lines = open(path, "rb").read().decode("latin-1").splitlines()
except OSError:
    lines = []
for line in lines:
    line = line.strip()
    if line.startswith("[") and line.endswith("]"):
        section = line[1:-1].lower()
    elif "=" in line and section == want_section:
        key, value = line.split("=", 1)
        if key.strip().lower() == want_key:
            print(value.strip())
            break
PY
}

# settings_write <file> <adaptor sections...>: a settings file as the program's first run
# would write it, with each section given as "posX posY Skin MaxDownload MaxUpload Total".
settings_write() {
    local file=$1 n=0 x y skin down up total
    shift
    {
        printf '[Info]\r\nCreator=Kelparo tests\r\nEmail=kelparo@example.org\r\n'
        for section in "$@"; do
            n=$((n + 1))
            read -r x y skin down up total <<<"$section"
            printf '[Adaptor%d]\r\nMaxUploadSpeed=%s\r\nMaxDownloadSpeed=%s\r\nTotalRecieved=%s\r\nTotalSend=0\r\n' \
                "$n" "$up" "$down" "$total"
            printf 'ShowWindow=1\r\nposX=%s\r\nposY=%s\r\nSkin=%s\r\n' "$x" "$y" "$skin"
        done
    } >"$file"
}

# wait_until <seconds> <command...>: polls every 0.1 s until the command succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# settings_total_sum <file>: "TotalRecieved" summed over every adapter section; the bytes
# of one interface land in whichever section its window had at the time.
settings_total_sum() {
    python3 - "$1" <<'PY'
import re, sys
total = 0
section = ""
for line in open(sys.argv[1], "rb").read().decode("latin-1").splitlines():
    line = line.strip()
    if line.startswith("[") and line.endswith("]"):
        section = line[1:-1].lower()
    elif section.startswith("adaptor") and "=" in line:
        key, value = line.split("=", 1)
        if key.strip().lower() == "totalrecieved" and re.fullmatch(r"\d+", value.strip()):
            total += int(value.strip())
print(total)
PY
}
