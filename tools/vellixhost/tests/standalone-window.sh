#!/bin/sh
# Starts the Standalone on the current display, prints the top-level windows with their
# sizes once its window has been given its size and kept it for a second, and ends it again.
# The window first appears at the framework's 128 x 128 before the editor sizes it; a busy
# machine only makes that take longer, so the script waits for it rather than for a time.
"$1" > /dev/null 2>&1 &
pid=$!
previous=""
tries=0

while [ $tries -lt 100 ]; do
    sleep 1
    tries=$((tries + 1))
    current=$(xwininfo -root -tree 2> /dev/null | grep '"Vellix": ("Vellix" "Vellix")' | grep -v ' 128x128+')

    if [ -n "$current" ] && [ "$current" = "$previous" ]; then
        break
    fi

    previous="$current"
done

xwininfo -root -tree | grep '"Vellix"'
kill "$pid"
wait "$pid" 2> /dev/null
exit 0
