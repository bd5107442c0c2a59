#!/usr/bin/env bash
# The X display of a test run's Wine programs: an Xvfb of the run's own, so
# that a program under Wine can make windows whatever display the machine
# has (Wine's display driver needs one; without it every window creation
# fails). Wine binds its desktop to the display of the first program that
# meets it, so the prefix's server is started anew after the display.
#   wine_display.sh start STATE   starts the server; STATE holds ":N PID"
#   wine_display.sh stop STATE    stops it and the prefix's Wine server
set -uo pipefail
action=$1
state=$2

stop() {
    if [ -r "$state" ]; then
        read -r _ pid <"$state"
        kill "$pid" 2>/dev/null
        rm -f "$state"
    fi
    wineserver -k 2>/dev/null
    return 0
}

if [ "$action" = stop ]; then
    stop
    exit 0
fi
stop
command -v Xvfb >/dev/null || { echo "no Xvfb: Wine programs run without a display"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkfifo "$scratch/number"
# At most two hours, should the run never stop it.
setsid timeout 2h Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 \
    3>"$scratch/number" </dev/null >/dev/null 2>&1 &
server=$!
if ! read -r -t 60 number <"$scratch/number"; then
    echo "the Xvfb did not start"
    kill "$server" 2>/dev/null
    exit 1
fi
echo ":$number $server" >"$state"
echo "Wine programs use the display :$number"
