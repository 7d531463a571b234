#!/bin/sh
# Starts the Standalone on the current display, prints the top-level windows with their
# sizes once its window has been given its size and kept it for a second, and ends it again.
# A busy machine only makes the start take longer, so the script waits for the window rather
# than for a time; a window of the framework's first 128 x 128 is not taken for it.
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
