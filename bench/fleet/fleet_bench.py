#!/usr/bin/env python3
"""Fleet update benchmark: one kestrova-sim serving N units (64), updated from one host by
`kestrova-cli update --targets` with --parallel 64 and --parallel 8, against one unit's update.
Rounds interleave the runs (one unit, then each fleet) so that the machine's load falls on all
alike; before each run every unit is back from the reboot the last update asked for, so that no
run waits on the one before. Prints per run kind the median and range of the wall time, the
fleet's median as a multiple of one unit's, the peak memory of the largest process (ru_maxrss
of the waited-for processes) and the failures, which must be none: a target that did not
succeed, or a unit whose simulator did not count the update.

    bench/fleet/fleet_bench.py [--build build] [--units 64] [--rounds 5]
                               [--file samples/tarvik-instrument.xs | --mib 4]
                               [--parallel 64,8] [--markdown FILE]

--mib M: an image of M MiB made by kestrova-xsgen in the temporary folder, in place of --file.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SETTLE_TIMEOUT = 30


class Simulator:
    """kestrova-sim with N units, its test-control lines on standard input."""

    def __init__(self, sim, units):
        self.units = units
        self.proc = subprocess.Popen([sim, "--units", str(units), "--hislip", "0"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.resources = []
        deadline = time.monotonic() + 60
        while len(self.resources) < units and time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("ready "):
                self.resources.append(line.split()[1])
        if len(self.resources) < units:
            self.stop()
            sys.exit(f"fleet-bench: the simulator announced {len(self.resources)} of {units} units")

    def states(self):
        self.proc.stdin.write("state\n")
        self.proc.stdin.flush()
        states = []
        while len(states) < self.units:
            line = self.proc.stdout.readline()
            if not line:
                sys.exit("fleet-bench: the simulator ended")
            if line.startswith("state "):
                states.append(json.loads(line[len("state "):]))
        return states

    def settled(self):
        """Waits until no unit is rebooting; returns the updates every unit has completed."""
        deadline = time.monotonic() + SETTLE_TIMEOUT
        while True:
            states = self.states()
            if all(state["mode"] == "normal" for state in states):
                return [state["updatesCompleted"] for state in states]
            if time.monotonic() > deadline:
                sys.exit("fleet-bench: the units did not come back from their reboot")
            time.sleep(0.1)

    def stop(self):
        self.proc.stdin.close()
        self.proc.terminate()
        self.proc.wait(timeout=30)


def run_cli(arguments, env):
    """Runs kestrova-cli in a child of a fresh python process so that ru_maxrss of its
    descendants is this run's alone; returns (seconds, exit status, stdout, peak KiB)."""
    probe = (
        "import resource,subprocess,sys,time,json\n"
        "t=time.monotonic()\n"
        "p=subprocess.run(sys.argv[1:],stdin=subprocess.DEVNULL,stdout=subprocess.PIPE,"
        "stderr=subprocess.DEVNULL)\n"
        "s=time.monotonic()-t\n"
        "r=resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss\n"
        "print(json.dumps({'seconds':s,'rc':p.returncode,'peak':r,'out':p.stdout.decode()}))\n")
    done = subprocess.run([sys.executable, "-c", probe] + arguments, env=env,
                          stdout=subprocess.PIPE, text=True, check=True)
    result = json.loads(done.stdout)
    return result["seconds"], result["rc"], result["out"], result["peak"]


class Figures:
    def __init__(self, name):
        self.name = name
        self.seconds = []
        self.peak = 0
        self.failures = 0

    def median(self):
        return statistics.median(self.seconds)

    def range_text(self):
        return f"{min(self.seconds):.2f}-{max(self.seconds):.2f}"


def failures_of(out, units):
    try:
        totals = json.loads(out)["totals"]
        return totals["targets"] - totals["succeeded"]
    except (ValueError, KeyError):
        return units


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--units", type=int, default=64)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--file", default=os.path.join(ROOT, "samples", "tarvik-instrument.xs"))
    parser.add_argument("--mib", type=float, help="an image of this many MiB made by kestrova-xsgen")
    parser.add_argument("--parallel", default="64,8")
    parser.add_argument("--markdown", help="also write the figures as a Markdown table here")
    options = parser.parse_args()
    cli = os.path.join(options.build, "bin", "kestrova-cli")
    sim = os.path.join(options.build, "bin", "kestrova-sim")
    work = tempfile.mkdtemp(prefix="kestrova-fleet-bench-")
    env = dict(os.environ, XDG_STATE_HOME=work)
    image = options.file
    if options.mib:
        image = os.path.join(work, "image.xs")
        subprocess.run([os.path.join(options.build, "bin", "kestrova-xsgen"), "-o", image,
                        "--bytes", str(int(options.mib * 1024 * 1024))], check=True)
    size = os.path.getsize(image)

    simulator = Simulator(sim, options.units)
    try:
        targets = os.path.join(work, "targets")
        with open(targets, "w") as out:
            out.write("\n".join(simulator.resources) + "\n")
        one_lan = simulator.resources[0][len("TCPIP0::"):-len("::INSTR")]
        runs = [("one unit", [cli, "update", image, "--lan", one_lan, "--yes", "--json",
                              "--no-history"], 1)]
        for parallel in options.parallel.split(","):
            runs.append((f"--parallel {parallel}",
                         [cli, "update", image, "--targets", targets, "--parallel", parallel,
                          "--yes", "--json", "--no-history"], options.units))
        figures = [Figures(name) for name, _, _ in runs]
        load_before = open("/proc/loadavg").read().split()[0]
        for _ in range(options.rounds):
            for (name, arguments, units), figure in zip(runs, figures):
                before = simulator.settled()
                seconds, rc, out, peak = run_cli(arguments, env)
                after = simulator.settled()
                updated = sum(1 for b, a in zip(before, after) if a > b)
                figure.seconds.append(seconds)
                figure.peak = max(figure.peak, peak)
                failed = failures_of(out, units) if units > 1 else (0 if rc == 0 else 1)
                figure.failures += max(failed, units - updated)
        load_after = open("/proc/loadavg").read().split()[0]
    finally:
        simulator.stop()
        shutil.rmtree(work, ignore_errors=True)

    what = f"{options.mib:g} MiB image" if options.mib else os.path.basename(options.file)
    heading = (f"fleet-bench: {options.units} simulated units, {what}, {options.rounds} round(s), "
               f"{os.cpu_count()} cores, load {load_before} before, {load_after} after")
    one = figures[0].median()
    rows = []
    for figure in figures:
        ratio = figure.median() / one if one > 0 else 0.0
        rows.append((figure.name, f"{figure.median():.2f}", figure.range_text(),
                     "1.0" if figure is figures[0] else f"{ratio:.1f}",
                     f"{figure.peak / 1024:.1f}", str(figure.failures)))
    print(heading)
    for row in rows:
        print(f"{row[0]:>14}: median {row[1]:>6} s  range {row[2]:>11} s  {row[3]:>5} x one unit"
              f"  peak {row[4]} MiB  failures {row[5]}")
    if options.markdown:
        with open(options.markdown, "w") as out:
            out.write(f"#### {options.units} units, {what}"
                      + (f" ({size / 1e6:.1f} MB of S-records)" if options.mib else "") + "\n\n")
            out.write(f"{options.rounds} interleaved round(s); load {load_before} before, "
                      f"{load_after} after.\n\n")
            out.write("| run | median s | range s | x one unit | peak MiB | failures |\n")
            out.write("|---|---:|---:|---:|---:|---:|\n")
            for row in rows:
                out.write("| " + " | ".join(row) + " |\n")
    if any(figure.failures for figure in figures):
        sys.exit(1)


if __name__ == "__main__":
    main()
