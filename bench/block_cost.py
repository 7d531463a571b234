#!/usr/bin/env python3
"""Instructions per audio second of every factory patch holding the six-note chord, counted
by callgrind in bench_factory_chord's timed loop only (the processor's blocks), for blocks of
256 and 64 at 48 kHz and for 96 kHz in blocks of 256. Counts do not drift with the machine's
load, so small per-block costs show.

    bench/block_cost.py [--build build] [--seconds 2] [--jobs 2] [--filter REGEX] [--vst3]

With --vst3 the counts are taken through the built VST3 as the project's host plays it (the
held chord from its first block): everything inside the plug-in's process call, JUCE's VST3
layer included, which a host pays for every block on top of the processor's own work. What
the plug-in's calls back into the host cost (its event and parameter lists) is the host's, as
different from one host to the next as the rest of its block: it is left out.

Prints, per patch, the three counts, how much more blocks of 64 cost than blocks of 256, and
how many times the cost at 48 kHz the cost at 96 kHz is; then the range and the worst patch.

Every format must render the same stretch of sound: a length that is not a whole number of
blocks in each is cut short in some (one second is 187.5 blocks of 256 at 48 kHz, so 0.997 s
against 1 s for the others), and the formats' costs then come from different moments of the
sound, which moves the comparisons by a few parts in ten thousand. Two seconds fits all three.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

FORMATS = {"Chord": (48000, 256), "Chord64": (48000, 64), "Chord96k": (96000, 256)}


def count(binary, case, seconds, folder):
    out = os.path.join(folder, re.sub(r"[^A-Za-z0-9]+", "_", case) + ".out")
    env = dict(os.environ, VELLIX_BENCH_AUDIO_SECONDS=str(seconds))
    subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out,
                    binary, "--benchmark_filter=^" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", case) + "/iterations:[0-9]+$"],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    with open(out) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                instructions = int(line.split()[1])
                break
        else:
            raise RuntimeError("no totals for " + case)

    rate, block = FORMATS[case.split("/")[0]]
    blocks = max(1, int(seconds * rate / block))
    return instructions * rate / (blocks * block)


def countThroughVst3(build, patch, case, seconds, folder):
    out = os.path.join(folder, re.sub(r"[^A-Za-z0-9]+", "_", case) + "_" + re.sub(r"[^A-Za-z0-9]+", "_", patch) + ".vst3.out")
    rate, block = FORMATS[case]
    host = os.path.join(build, "tools", "vellixhost", "vellixhost")
    bundle = os.path.join(build, "Vellix_artefacts", "Release", "VST3", "Vellix.vst3")
    patchFile = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "patches", patch + ".xml")
    subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=juce::JuceVST3Component::process(*",
                    "--compress-strings=no", "--compress-pos=no", "--callgrind-out-file=" + out,
                    host, "chord", bundle, patchFile, str(rate), str(block), str(seconds)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    plugin = os.path.join(bundle, "Contents", "x86_64-linux", "Vellix.so")
    return (collected(out) - callsIntoHost(out, os.path.realpath(plugin), os.path.realpath(host))) / seconds


def collected(out):
    with open(out) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])

    raise RuntimeError("no totals in " + out)


def callsIntoHost(out, plugin, host):
    """The inclusive cost of every call from the plug-in's code into the host's executable."""
    caller = callee = None
    total = 0

    with open(out) as f:
        lines = iter(f)

        for line in lines:
            if line.startswith("ob="):
                caller = os.path.realpath(line[3:].strip())
            elif line.startswith("cob="):
                callee = os.path.realpath(line[4:].strip())
            elif line.startswith("calls="):
                cost = next(lines).split()

                if caller == plugin and callee == host:
                    total += int(cost[-1])

                callee = None

    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--filter", default="")
    parser.add_argument("--vst3", action="store_true")
    args = parser.parse_args()

    for name, (rate, block) in FORMATS.items():
        if args.seconds * rate % block != 0:
            print("warning: %g s is not a whole number of blocks in %s: the formats measure different stretches"
                  % (args.seconds, name), file=sys.stderr)

    binary = os.path.join(args.build, "bench", "bench_factory_chord")

    if args.vst3:
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "patches")
        names = sorted(f[:-len(".xml")] for f in os.listdir(folder) if f.endswith(".xml"))
    else:
        plainEnv = {k: v for k, v in os.environ.items() if k != "VELLIX_BENCH_AUDIO_SECONDS"}
        listing = subprocess.run([binary, "--benchmark_list_tests"], env=plainEnv, check=True, capture_output=True, text=True).stdout
        names = [line[len("Chord/"):] for line in listing.splitlines() if line.startswith("Chord/")]

    patches = [p for p in names if re.search(args.filter, p)]

    with tempfile.TemporaryDirectory() as folder, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        if args.vst3:
            jobs = {(p, f): pool.submit(countThroughVst3, args.build, p, f, args.seconds, folder) for p in patches for f in FORMATS}
        else:
            jobs = {(p, f): pool.submit(count, binary, f + "/" + p, args.seconds, folder) for p in patches for f in FORMATS}
        perSecond = {key: job.result() for key, job in jobs.items()}

    rows = []
    for p in patches:
        base, small, fast = (perSecond[(p, f)] for f in FORMATS)
        rows.append((p, base, small, fast, 100.0 * (small / base - 1.0), fast / base))

    print("%-24s %14s %14s %14s %9s %9s" % ("patch", "256 @ 48k", "64 @ 48k", "256 @ 96k", "64 vs 256", "96k/48k"))
    for p, base, small, fast, extra, ratio in sorted(rows, key=lambda r: -r[4]):
        print("%-24s %14.0f %14.0f %14.0f %+8.2f%% %8.4fx" % (p, base, small, fast, extra, ratio))

    worstBlock = max(rows, key=lambda r: r[4])
    worstRate = max(rows, key=lambda r: r[5])
    print("blocks of 64: %+.2f%% .. %+.2f%%, worst %s" % (min(r[4] for r in rows), worstBlock[4], worstBlock[0]))
    print("96 kHz: %.4fx .. %.4fx, worst %s" % (min(r[5] for r in rows), worstRate[5], worstRate[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
