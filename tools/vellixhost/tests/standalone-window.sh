#!/bin/sh
# Starts the Standalone on the current display, prints the top-level windows with their
# sizes once it has settled, and ends it again.
"$1" > /dev/null 2>&1 &
pid=$!
sleep 6
xwininfo -root -tree | grep '"Vellix"'
kill "$pid"
wait "$pid" 2> /dev/null
exit 0
