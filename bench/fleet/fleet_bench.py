#!/usr/bin/env python3
"""Fleet update benchmark: one kestrova-sim serving N units (64), updated from one host by
`kestrova-cli update --targets` with --parallel 64 and --parallel 8. Prints the total time of
each fleet against one unit's update, the peak memory of the largest child (ru_maxrss of the
waited-for processes) and the failures (which must be none).

    bench/fleet/fleet_bench.py [--build build] [--units 64] [--file samples/tarvik-instrument.xs]
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def start_sim(sim, units):
    proc = subprocess.Popen([sim, "--units", str(units), "--hislip", "0"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    resources = []
    deadline = time.monotonic() + 60
    while len(resources) < units and time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        if line.startswith("ready "):
            resources.append(line.split()[1])
    if len(resources) < units:
        proc.kill()
        sys.exit(f"fleet-bench: the simulator announced {len(resources)} of {units} units")
    return proc, resources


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--units", type=int, default=64)
    parser.add_argument("--file", default=os.path.join(ROOT, "samples", "tarvik-instrument.xs"))
    parser.add_argument("--parallel", default="64,8")
    options = parser.parse_args()
    cli = os.path.join(options.build, "bin", "kestrova-cli")
    sim = os.path.join(options.build, "bin", "kestrova-sim")
    env = dict(os.environ, XDG_STATE_HOME=tempfile.mkdtemp(prefix="kestrova-fleet-bench-"))

    proc, resources = start_sim(sim, options.units)
    try:
        with tempfile.NamedTemporaryFile("w", suffix=".targets", delete=False) as targets:
            targets.write("\n".join(resources) + "\n")
        one_lan = resources[0][len("TCPIP0::"):-len("::INSTR")]
        seconds, rc, _, peak = run_cli([cli, "update", options.file, "--lan", one_lan, "--yes",
                                        "--json", "--no-history"], env)
        print(f"fleet-bench: {options.units} simulated units, file {os.path.basename(options.file)}, "
              f"{os.cpu_count()} cores, load {open('/proc/loadavg').read().split()[0]}")
        print(f"one unit:        {seconds:7.2f} s  exit {rc}  peak {peak / 1024:.1f} MiB")
        for parallel in options.parallel.split(","):
            seconds_fleet, rc, out, peak = run_cli(
                [cli, "update", options.file, "--targets", targets.name, "--parallel", parallel,
                 "--yes", "--json", "--no-history"], env)
            try:
                totals = json.loads(out)["totals"]
                failures = totals["targets"] - totals["succeeded"]
            except (ValueError, KeyError):
                failures = "no report"
            print(f"--parallel {parallel:>3}: {seconds_fleet:7.2f} s  "
                  f"{seconds_fleet / seconds:5.1f} x one unit  exit {rc}  "
                  f"peak per child {peak / 1024:.1f} MiB  failures {failures}")
        os.unlink(targets.name)
    finally:
        proc.stdin.close()
        proc.terminate()
        proc.wait(timeout=30)


if __name__ == "__main__":
    main()
