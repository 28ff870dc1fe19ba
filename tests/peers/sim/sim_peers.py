#!/usr/bin/python3
"""kestrova-sim against clients nobody here wrote: pyvisa with pyvisa-py (VXI-11 INSTR and
SOCKET) and lxi-tools (`lxi scpi`, VXI-11 and raw). VXI-11 clients ask the portmapper on port
111, so the simulator and the clients run in a network namespace of their own; without root
or `ip netns` the test is skipped (exit status 77)."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def read_xs(path):
    """Header fields (lower-case keys) and the image text after the header lines."""
    with open(path, newline="") as f:
        lines = f.read().split("\n")
    count = int(lines[0].split("=", 1)[1])
    fields = {}
    for line in lines[:count]:
        if line.startswith("%") and "=" in line:
            key, value = line[1:].split("=", 1)
            fields[key.lower()] = value
    return fields, "\n".join(lines[count:])


def fixed_blocks(text, size):
    blocks = []
    at = 0
    while True:
        blocks.append(text[at:at + size])
        if len(blocks[-1]) < size:
            return blocks
        at += size


def line_blocks(text, block_size):
    longest = max(len(line) + 1 for line in text.split("\n"))
    fill = block_size - 2 * longest
    blocks = []
    at = 0
    while at < len(text):
        end = min(len(text), at + fill)
        if end < len(text):
            lf = text.find("\n", end - 1)
            end = len(text) if lf < 0 else lf + 1
        blocks.append(text[at:end])
        at = end
    return blocks, -(-len(text) // block_size)


def header(data):
    count = str(len(data))
    return "#%d%s" % (len(count), count)


class Sim:
    running = []

    def __init__(self, sim_path, args, log):
        self.log = log
        self.process = subprocess.Popen(
            [sim_path, "--log", log] + args,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        Sim.running.append(self)
        self.resources = []
        while True:
            line = self.process.stdout.readline()
            if not line.startswith("ready "):
                break
            self.resources.append(line[6:].strip())
            if len(self.resources) == args.count("--vxi11") + args.count("--socket"):
                break

    def resource(self, marker):
        return next(r for r in self.resources if marker in r)

    def control(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def state(self):
        return json.loads(self.control("state")[len("state "):])

    def stop(self):
        self.process.terminate()
        return self.process.wait(10)


failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))
        print("FAIL " + failures[-1])
    else:
        print("ok   " + what)


def pyvisa_session(rm, resource):
    kw = {"read_termination": "\n", "write_termination": "\n", "timeout": 5000}
    return rm.open_resource(resource, **kw)


def pyvisa_checks(sim_path, tarvik_file, work):
    import warnings
    import pyvisa
    # Block data ends in LF and the write adds the terminator LF, as the update program does.
    warnings.filterwarnings("ignore", message="write message already ends")
    fields, text = read_xs(tarvik_file)
    sim = Sim(sim_path, ["--vxi11", "0", "--portmapper", "--socket", "0", "--block-size", "65536"],
              os.path.join(work, "pyvisa.log"))
    rm = pyvisa.ResourceManager("@py")
    for resource in ("TCPIP::127.0.0.1::INSTR", sim.resource("SOCKET")):
        name = "pyvisa " + ("VXI-11" if "INSTR" in resource else "SOCKET")
        inst = pyvisa_session(rm, resource)
        check(name + " *idn?", inst.query("*idn?"), "Vantrel Technologies,VX2040,SIM0001,A.01.00")
        inst.write("no:such:command")
        check(name + " error queue", inst.query("syst:err?"), '-113,"Undefined header"')
        check(name + " empty error queue", inst.query("syst:err?"), '+0,"No error"')
        start = ':diag:upd:start? "","%s","",#h%s,%s' % (
            "VX2040", fields["imageaddress"], fields["imagesize"])
        check(name + " start", inst.query(start), '+0,"ok"')
        blocks = fixed_blocks(text, int(fields["maxblocksize"]))
        replies = [inst.query(":diag:update:block? %d, %s%s" % (i + 1, header(b), b))
                   for i, b in enumerate(blocks)]
        check(name + " %d blocks" % len(blocks), replies, ['+0,"ok"'] * len(blocks))
        check(name + " end", inst.query(":diag:upd:end? 1,0"), '+0,"ok"')
        check(name + " revision", inst.query("diag:upd:rev? 0"), fields["imagerev"])
        check(name + " priority", inst.query("diag:upd:priority? 0"), "+1")
        # Binary blocks both ways, the reply larger than one read of the client's (pyvisa
        # reads 20 KiB at a time) and than one socket read.
        values = [(i * 37) % 65536 - 32768 for i in range(30001)]
        inst.write_binary_values("TRAC:DATA ", values, datatype="h", is_big_endian=True)
        check(name + " block of 60 KB out and back",
              inst.query_binary_values("TRAC:DATA?", datatype="h", is_big_endian=True), values)
        if "INSTR" in resource:
            # Device clear while a reply is unread: the reply is gone, the next one is whole.
            inst.write("*idn?")
            inst.clear()
            check(name + " device clear drops the unread reply", inst.query("*opc?"), "1")
        inst.close()
    rm.close()
    check("simulator stops cleanly", sim.stop(), 0)


# lxi scpi sends at most 499 bytes of a command and strips trailing blanks and LFs (raw then
# adds one LF): block commands are kept short and end in ';' after the block data, so the
# data's own last LF survives.
LXI_BLOCK_SIZE = 400


def lxi(args, timeout=10):
    result = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "-t", "5"] + args,
                            capture_output=True, text=True, timeout=timeout)
    return result.stdout.strip()


def lxi_checks(sim_path, durnel_file, tarvik_file, work):
    # VXI-11 (through the portmapper): a durnel instrument image through the loader.
    sim = Sim(sim_path, ["--family", "durnel", "--vxi11", "0", "--portmapper",
                         "--reboot-seconds", "0.5", "--block-size", str(LXI_BLOCK_SIZE)],
              os.path.join(work, "lxi-durnel.log"))
    check("lxi VXI-11 *idn?", lxi(["*idn?"]),
          "Vantrel Technologies,VX2040,SIM0001,A.01.00-A.01.00-A.00.01")
    lxi(["bogus"])
    check("lxi VXI-11 error queue", lxi(["syst:err?"]), '-113,"Undefined header"')
    lxi([":diag:upd:reb"])
    model = ""
    for _ in range(50):
        model = lxi(["*idn?"], timeout=10)
        if model:
            break
        time.sleep(0.2)
    check("lxi VXI-11 loader after :diag:upd:reb", model.split(",")[1:2], ["loader_VX2040"])
    fields, text = read_xs(durnel_file)
    check("lxi VXI-11 durnel start", lxi([':diag:upd:start? 66, "vx2040","0",0,0']), "+0")
    size = int(lxi([":diag:upd:block:size?"]))
    blocks, count = line_blocks(text, size)
    replies = [lxi([":diag:update:block? %d, %d, %s%s;" % (i + 1, count, header(b), b)])
               for i, b in enumerate(blocks)]
    check("lxi VXI-11 %d durnel blocks" % len(blocks), replies, ["+0"] * len(blocks))
    checksum = lxi(["diag:upd:csum?"])
    check("lxi VXI-11 durnel end", lxi([":diag:upd:end? " + checksum]), "+0")
    check("power-cycle", sim.control("power-cycle"), "power-cycled")
    time.sleep(0.7)
    check("lxi VXI-11 new revision", lxi(["*idn?"]),
          "Vantrel Technologies,VX2040,SIM0001,%s-A.01.00-A.00.01" % fields["imagerev"])
    check("simulator stops cleanly", sim.stop(), 0)

    # Raw socket: a tarvik update image.
    sim = Sim(sim_path, ["--socket", "0"], os.path.join(work, "lxi-tarvik.log"))
    port = sim.resource("SOCKET").split("::")[2]
    raw = ["-r", "-p", port]
    check("lxi raw *idn?", lxi(raw + ["*idn?"]), "Vantrel Technologies,VX2040,SIM0001,A.01.00")
    fields, text = read_xs(tarvik_file)
    start = ':diag:upd:start? "","VX2040","",#h%s,%s' % (fields["imageaddress"], fields["imagesize"])
    check("lxi raw tarvik start", lxi(raw + [start]), '+0,"ok"')
    blocks = fixed_blocks(text, int(fields["maxblocksize"]))
    replies = [lxi(raw + [":diag:update:block? %d, %s%s;" % (i + 1, header(b), b)])
               for i, b in enumerate(blocks)]
    check("lxi raw %d tarvik blocks" % len(blocks), replies, ['+0,"ok"'] * len(blocks))
    check("lxi raw tarvik end", lxi(raw + [":diag:upd:end? 2,0"]), '+0,"ok"')
    check("lxi raw priority", lxi(raw + ["diag:upd:priority? 1"]), "+2")
    lxi(raw + ["bogus"])
    check("lxi raw error queue", lxi(raw + ["syst:err?"]), '-113,"Undefined header"')
    check("simulator stops cleanly", sim.stop(), 0)


def inside(options):
    try:
        return checks(options)
    finally:
        for sim in Sim.running:
            if sim.process.poll() is None:
                sim.process.kill()
                sim.process.wait()


def checks(options):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    work = options.work
    files = {}
    for name, method, size in (("durnel", "durnel", "4000"), ("tarvik", "tarvik", "20000")):
        files[name] = os.path.join(work, name + ".xs")
        subprocess.run([options.xsgen, "--method", method, "--imagetype", "instrumentimage",
                        "--bytes", size, "--output", files[name]], check=True)
    pyvisa_checks(options.sim, files["tarvik"], work)
    small = os.path.join(work, "tarvik-small-blocks.xs")
    subprocess.run([options.xsgen, "--method", "tarvik", "--imagetype", "updateimage",
                    "--bytes", "4000", "--set", "maxblocksize=%d" % LXI_BLOCK_SIZE,
                    "--output", small], check=True)
    lxi_checks(options.sim, files["durnel"], small, work)
    print("%d failures" % len(failures))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--xsgen", required=True)
    parser.add_argument("--inside", action="store_true")
    parser.add_argument("--work")
    options = parser.parse_args()
    if options.inside:
        sys.exit(inside(options))

    if os.geteuid() != 0:
        skip("needs root for a network namespace with the portmapper on port 111")
    if not shutil.which("ip") or not shutil.which("lxi"):
        skip("needs iproute2 (ip netns) and lxi-tools")
    try:
        import pyvisa  # noqa: F401
        import pyvisa_py  # noqa: F401
    except ImportError:
        skip("needs python3-pyvisa and python3-pyvisa-py")
    namespace = "kestrova-sim-peers-%d" % os.getpid()
    if subprocess.run(["ip", "netns", "add", namespace]).returncode != 0:
        skip("cannot create a network namespace")
    work = tempfile.mkdtemp(prefix="kestrova-sim-peers-")
    try:
        status = subprocess.run(
            ["ip", "netns", "exec", namespace, sys.executable, os.path.abspath(__file__),
             "--inside", "--sim", options.sim, "--xsgen", options.xsgen, "--work", work],
            timeout=240).returncode
    except subprocess.TimeoutExpired:
        print("FAIL: the checks did not finish in time")
        status = 1
    finally:
        # Everything left in the namespace was started by this test.
        pids = subprocess.run(["ip", "netns", "pids", namespace], capture_output=True,
                              text=True).stdout.split()
        for pid in pids:
            subprocess.run(["kill", "-9", pid])
        subprocess.run(["ip", "netns", "delete", namespace])
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
