# gdb script: counts the timer callbacks of a running process by class for a few seconds.
#     gdb -q -batch -p <pid> -ex "py seconds = 5" -x bench/timer_callbacks.py
# Breakpoints slow every callback down, so the rates read low; the ranking is what counts.
import collections
import threading
import time

import gdb

gdb.execute ("set pagination off")
gdb.execute ("set confirm off")
gdb.execute ("set print thread-events off")

try:
    seconds
except NameError:
    seconds = 5

counts = collections.Counter()


class Counting (gdb.Breakpoint):
    def stop (self):
        counts[self.location] += 1
        return False


listing = gdb.execute ("info functions timerCallback", to_string=True)
names = set()

for line in listing.splitlines():
    line = line.strip()
    # Cold clones are part of the function counted.
    if line.startswith ("0x") and "timerCallback()" in line and "clone" not in line:
        names.add (line.split (None, 1)[1].strip())

for name in names:
    try:
        Counting ("'" + name + "'", internal=True)
    except gdb.error:
        pass


def interrupt():
    time.sleep (seconds)
    gdb.post_event (lambda: gdb.execute ("interrupt"))


threading.Thread (target=interrupt).start()

try:
    gdb.execute ("continue")
except gdb.error as e:
    print (e)

# A callback reached through a second base passes its thunk, which may or may not call the
# function itself: each class counts the larger of the two.
byClass = collections.Counter()

for name, n in counts.items():
    name = name.strip ("'").replace ("non-virtual thunk to ", "")
    byClass[name] = max (byClass[name], n)

print ("timer callbacks per second:")
for name, n in byClass.most_common():
    print ("%8.1f  %s" % (n / seconds, name))
