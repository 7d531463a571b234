#!/usr/bin/env bash
# The built Standalone with its editor open and nothing moving: the share of one core its
# process takes (user + system time from /proc/<pid>/stat), and the X server's, over a window
# after the window has settled (its refresh timer runs on for 3 s after the last paint, so the
# default wait of 12 s leaves room for a slow start). Every thread of the process is listed
# with its CPU time and its wake-ups (voluntary context switches), to show what still runs.
#
#     bench/idle_editor.sh [build-dir] [settle-seconds] [measured-seconds]
#
# With IDLE_EDITOR_TIMERS=1 it then attaches gdb and counts the timer callbacks by class
# (bench/timer_callbacks.py), to show which timers still wake the message thread.
#
# Runs on its own X server (Xvfb) and in a fresh home, so no settings or patches of the user's
# are read or written. Quit the machine's other work for a clean figure.
set -euo pipefail

build_dir="$(cd "${1:-build}" && pwd)"
settle="${2:-12}"
measured="${3:-20}"

app="$build_dir/Vellix_artefacts/Release/Standalone/Vellix"
archive="$build_dir/data.cpt5"
[[ -x "$app" ]] || { echo "no Standalone at $app (build Vellix_Standalone)" >&2; exit 1; }
[[ -f "$archive" ]] || { echo "no image archive at $archive (build vellix_image_archive)" >&2; exit 1; }

home="$(mktemp -d)"
xvfb_pid=""
app_pid=""

cleanup()
{
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

# The factory data folder the interface reads its pictures from: $XDG_DATA_HOME/Zandrel/Vellix.
data_folder="$home/data/Zandrel/Vellix"
mkdir -p "$data_folder" "$home/config"
cp "$archive" "$data_folder/data.cpt5"

if [[ -d "$build_dir/artwork/loose" ]]; then
    (cd "$build_dir/artwork/loose" && find . -type f -name '*.png' -print0) |
        while IFS= read -r -d '' picture; do
            mkdir -p "$data_folder/Images/$(dirname "$picture")"
            cp "$build_dir/artwork/loose/$picture" "$data_folder/Images/$picture"
        done
fi

# Xvfb picks a free display and writes its number once it listens.
exec 3< <(Xvfb -displayfd 1 -screen 0 2800x1800x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r display <&3
exec 3<&-

HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" DISPLAY=":$display" \
    "$app" >"$home/app.log" 2>&1 &
app_pid=$!

sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "the Standalone ended:" >&2; cat "$home/app.log" >&2; exit 1; }

ticks="$(getconf CLK_TCK)"

# utime + stime, in clock ticks, of a /proc stat file (the command name may hold spaces).
cpu_ticks() { sed 's/^.*) //' "$1" 2>/dev/null | awk '{ print $12 + $13 }'; }
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "$1" 2>/dev/null; }

declare -A thread_cpu thread_wakes thread_name
for task in /proc/"$app_pid"/task/*; do
    tid="${task##*/}"
    thread_cpu[$tid]="$(cpu_ticks "$task/stat")"
    thread_wakes[$tid]="$(switches "$task/status")"
    thread_name[$tid]="$(cat "$task/comm")"
done

app0="$(cpu_ticks /proc/"$app_pid"/stat)"
x0="$(cpu_ticks /proc/"$xvfb_pid"/stat)"
wall0="$(date +%s.%N)"
sleep "$measured"
app1="$(cpu_ticks /proc/"$app_pid"/stat)"
x1="$(cpu_ticks /proc/"$xvfb_pid"/stat)"
wall1="$(date +%s.%N)"

percent() { awk -v t="$1" -v hz="$ticks" -v w0="$wall0" -v w1="$wall1" 'BEGIN { printf "%.2f", 100 * t / hz / (w1 - w0) }'; }

echo "Idle editor, ${measured} s after ${settle} s settling (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  Standalone process: $(percent $((app1 - app0))) % of one core"
echo "  X server:           $(percent $((x1 - x0))) % of one core"
echo "  threads (cpu %, wake-ups per second):"
for task in /proc/"$app_pid"/task/*; do
    tid="${task##*/}"
    [[ -n "${thread_cpu[$tid]:-}" ]] || continue
    cpu=$(($(cpu_ticks "$task/stat") - thread_cpu[$tid]))
    wakes=$(($(switches "$task/status") - thread_wakes[$tid]))
    printf '    %-16s %6s %%  %7.1f /s\n' "${thread_name[$tid]}" "$(percent "$cpu")" \
        "$(awk -v n="$wakes" -v m="$measured" 'BEGIN { print n / m }')"
done

if [[ "${IDLE_EDITOR_TIMERS:-0}" == 1 ]]; then
    gdb -q -batch -p "$app_pid" -ex "py seconds = 5" -x "$(dirname "$0")/timer_callbacks.py" 2>/dev/null |
        sed -n '/^timer callbacks per second:/,$p'
fi
