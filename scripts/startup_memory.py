# What a program has touched by the time main starts: its anonymous memory
# (the loader's relocations, every library's written data and bss, the static
# initializers' work), the page faults so far, and each mapping's share.
#
#   gdb -q -batch -x scripts/startup_memory.py --args build-rel/bin/psx-run --help
#
# Measure a Release build: the sanitizers' shadow memory dwarfs the rest. The
# pages gdb itself writes (its breakpoints in code) are left out of the total.
import re

import gdb

gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set startup-with-shell off")
gdb.execute("break main")
gdb.execute("run")
pid = gdb.selected_inferior().pid

share = {}
breakpoint_kb = 0
perms = name = last_path = None
last_end = None
for line in open(f"/proc/{pid}/smaps"):
    m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$", line)
    if m:
        start, end, perms, path = int(m.group(1), 16), int(m.group(2), 16), m.group(3), m.group(4).strip()
        if path:
            name = last_path = path
        elif last_end == start and last_path:
            name = last_path  # a library's bss follows its data
        else:
            name = "[anon]"
        last_end = end
        continue
    m = re.match(r"^Anonymous:\s+(\d+)", line)
    if m:
        kb = int(m.group(1))
        if "x" in perms:
            breakpoint_kb += kb
        elif kb:
            share[name] = share.get(name, 0) + kb

stat = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
print(f"anonymous at main: {sum(share.values())} kB, minor faults {stat[7]} "
      f"(left out: {breakpoint_kb} kB of code pages gdb wrote)")
for name, kb in sorted(share.items(), key=lambda kv: -kv[1]):
    print(f"  {kb:6d} kB  {name}")
gdb.execute("kill")
