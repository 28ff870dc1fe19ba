#!/usr/bin/python3
"""Discovery for real, across a network: two network namespaces of their own joined by a veth
pair, eight simulated units (kestrova-sim --units 8) on one side, kestrova-cli discover and
pyvisa's list_resources() over libvantrelvisa on the other. The portmapper broadcast crosses
the veth pair; where avahi-daemon can be started, each side gets a private one (with a
private D-Bus) and the units are also found by DNS-SD.

Usage: discovery_in_namespaces.py --sim SIM --cli CLI --library LIBVANTRELVISA
Exit 77 (skipped) without root, ip netns or veth support."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
UNITS = 8
SUBNET = "10.231.%d.%d"
SIM_SIDE, CLIENT_SIDE = "kd-sim-%d" % os.getpid(), "kd-cli-%d" % os.getpid()
FIRST_UNIT = 11
OTHER_MAKER = 40  # another maker's instrument, served by a process of its own
V6_HOST, V6_ADDRESS = "v6only.local", "2001:db8::5"

failures = []


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def check(what, actual, expected):
    if actual == expected:
        print("ok   " + what)
    else:
        print("FAIL %s\n     expected %r\n     got      %r" % (what, expected, actual))
        failures.append(what)


def run(*command, **kw):
    return subprocess.run(list(command), check=True, **kw)


def in_namespace(namespace, command, env=None, **kw):
    return ["ip", "netns", "exec", namespace] + command


class Namespaces:
    """The two namespaces and the veth pair; everything started in them is killed on exit."""

    def __init__(self, octet):
        self.octet = octet
        self.made = []

    def __enter__(self):
        for namespace in (SIM_SIDE, CLIENT_SIDE):
            if subprocess.run(["ip", "netns", "add", namespace]).returncode != 0:
                self.__exit__()
                skip("ip netns add failed (needs root)")
            self.made.append(namespace)
        try:
            run("ip", "link", "add", "kdv-sim", "netns", SIM_SIDE, "type", "veth",
                "peer", "name", "kdv-cli", "netns", CLIENT_SIDE)
        except subprocess.CalledProcessError:
            self.__exit__()
            skip("no veth support here")
        net = lambda n: SUBNET % (self.octet, n)
        for namespace, device, addresses in (
                (SIM_SIDE, "kdv-sim", [net(FIRST_UNIT + i) for i in range(UNITS)]),
                (CLIENT_SIDE, "kdv-cli", [net(1)])):
            ns = ["ip", "netns", "exec", namespace]
            run(*ns, "ip", "link", "set", "lo", "up")
            for address in addresses + ([net(OTHER_MAKER)] if namespace == SIM_SIDE else []):
                run(*ns, "ip", "addr", "add", address + "/24", "brd", "+", "dev", device)
            run(*ns, "ip", "link", "set", device, "up")
        return self

    def __exit__(self, *exc):
        for namespace in self.made:
            pids = subprocess.run(["ip", "netns", "pids", namespace], capture_output=True,
                                  text=True).stdout.split()
            for pid in pids:
                subprocess.run(["kill", "-9", pid])
            subprocess.run(["ip", "netns", "delete", namespace])


DBUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

AVAHI_CONFIG = """[server]
host-name=%s
use-ipv4=yes
use-ipv6=yes
allow-interfaces=%s
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-addresses=yes
"""


def start_avahi(namespace, device, work):
    """A private D-Bus and avahi-daemon in `namespace`; returns the bus address or None."""
    if not shutil.which("avahi-daemon") or not shutil.which("dbus-daemon"):
        return None
    socket = os.path.join(work, namespace + ".bus")
    bus_config = os.path.join(work, namespace + "-bus.conf")
    with open(bus_config, "w") as f:
        f.write(DBUS_CONFIG % socket)
    subprocess.Popen(in_namespace(namespace, ["dbus-daemon", "--config-file=" + bus_config,
                                              "--nofork"]))
    for _ in range(50):
        if os.path.exists(socket):
            break
        time.sleep(0.1)
    else:
        return None
    address = "unix:path=" + socket
    avahi_config = os.path.join(work, namespace + "-avahi.conf")
    with open(avahi_config, "w") as f:
        f.write(AVAHI_CONFIG % (namespace, device))
    # The daemon's pid file lives in a fixed place: each one gets a private /run/avahi-daemon.
    os.makedirs("/run/avahi-daemon", exist_ok=True)
    log = open(os.path.join(work, namespace + "-avahi.log"), "w")
    subprocess.Popen(
        in_namespace(namespace, [
            "sh", "-c", "mount -t tmpfs tmpfs /run/avahi-daemon && exec avahi-daemon -f %s "
            "--no-drop-root --no-chroot --no-rlimits" % avahi_config]),
        env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address), stdout=log, stderr=log)
    for _ in range(50):
        probe = subprocess.run(in_namespace(namespace, ["avahi-browse", "-a", "-t", "-p"]),
                               env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address),
                               capture_output=True, text=True)
        if probe.returncode == 0:
            return address
        time.sleep(0.2)
    return None


LIST_SCRIPT = ("import pyvisa, sys; rm = pyvisa.ResourceManager(sys.argv[1]); "
               "print('\\n'.join(rm.list_resources(*sys.argv[2:])))")


def discover(options, env, timeout):
    result = subprocess.run(
        in_namespace(CLIENT_SIDE, [options.cli, "discover", "--json", "--timeout", str(timeout)]),
        env=env, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        print(result.stderr[-3000:])
    try:
        return result.returncode, json.loads(result.stdout)
    except ValueError:
        print(result.stdout, result.stderr)
        return result.returncode, {"units": []}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--library", required=True)
    options = parser.parse_args()
    options.sim, options.cli, options.library = map(
        os.path.abspath, (options.sim, options.cli, options.library))
    if os.geteuid() != 0 or not shutil.which("ip"):
        skip("needs root and iproute2 (ip netns)")

    octet = 100 + os.getpid() % 100
    net = lambda n: SUBNET % (octet, n)
    work = tempfile.mkdtemp(prefix="kestrova-discovery-")
    with Namespaces(octet):
        sim_bus = start_avahi(SIM_SIDE, "kdv-sim", work)
        cli_bus = start_avahi(CLIENT_SIDE, "kdv-cli", work) if sim_bus else None
        mdns = sim_bus is not None and cli_bus is not None
        print("mDNS: " + ("private avahi-daemons on both sides" if mdns else
                          "avahi-daemon could not be started; broadcast only"))
        sim_env = dict(os.environ)
        if sim_bus:
            sim_env["DBUS_SYSTEM_BUS_ADDRESS"] = sim_bus
        sim = subprocess.Popen(
            in_namespace(SIM_SIDE, [options.sim, "--units", str(UNITS), "--address",
                                    net(FIRST_UNIT), "--hislip", "0", "--socket", "0",
                                    "--portmapper"] + (["--announce"] if mdns else [])),
            env=sim_env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = [sim.stdout.readline() for _ in range(UNITS * 3)]
        check("simulator ready with %d units" % UNITS,
              sum(line.startswith("ready ") for line in ready), UNITS * 3)
        # A second process shares the portmapper port's broadcast socket with the first.
        other = subprocess.Popen(
            in_namespace(SIM_SIDE, [options.sim, "--address", net(OTHER_MAKER), "--serial",
                                    "OM42", "--portmapper", "--fault", "other-maker"]),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check("other maker's unit ready", other.stdout.readline().startswith("ready "), True)

        addresses = [net(FIRST_UNIT + i) for i in range(UNITS)]
        serials = ["SIM%04d" % (i + 1) for i in range(UNITS)]
        no_bus = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + work + "/none")

        # Broadcast alone: no D-Bus on the client side, so mDNS cannot be asked.
        status, found = discover(options, no_bus, 2)
        units = found["units"]
        check("broadcast: exit status", status, 0)
        check("broadcast: the note says why mDNS was not searched",
              found.get("note", "")[:31], "mDNS (DNS-SD) was not searched:")
        if "note" not in found:
            print(json.dumps(found)[:600])
        check("broadcast: resources", [u["resource"] for u in units],
              ["TCPIP0::%s::inst0::INSTR" % a for a in addresses + [net(OTHER_MAKER)]])
        check("broadcast: each unit says it was found by the broadcast",
              [[f["by"] for f in u.get("found", [])] for u in units],
              [["broadcast"]] * (UNITS + 1))
        check("broadcast: identities", [(u["manufacturer"], u["model"], u["serial"],
                                         u["revision"], u["updatable"]) for u in units[:UNITS]],
              [("Vantrel Technologies", "VX2040", s, "A.01.00", True) for s in serials])
        check("broadcast: another maker's unit is identified but not updatable",
              [(units[-1]["identified"], units[-1]["serial"], units[-1]["updatable"])]
              if len(units) > UNITS else [], [(True, "OM42", False)])
        if len(units) > UNITS:
            print("     (it says it is made by %r)" % units[-1]["manufacturer"])

        if mdns:
            # A raw-socket service whose host has an IPv6 address only.
            for command in (["avahi-publish", "-a", "-R", V6_HOST, V6_ADDRESS],
                            ["avahi-publish", "-s", "-H", V6_HOST, "v6only", "_scpi-raw._tcp",
                             "5025"]):
                subprocess.Popen(in_namespace(SIM_SIDE, command), env=sim_env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Broadcast and DNS-SD together: each unit once, by HiSLIP.
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=cli_bus)
            units = []
            for _ in range(5):  # the daemons may still be announcing
                status, found = discover(options, env, 3)
                units = found["units"]
                if all("hislip0" in u["resource"] for u in units[:UNITS]) and len(units) > UNITS:
                    break
                time.sleep(1)
            units = units[:UNITS]  # the other maker's unit is not announced
            check("mDNS: exit status", status, 0)
            check("mDNS: one resource per unit, in address order",
                  [u["resource"].split("::")[1] for u in units], addresses)
            check("mDNS: all HiSLIP", [u["resource"].split("::")[2].split(",")[0]
                                        for u in units], ["hislip0"] * UNITS)
            check("mDNS: serials", [u["serial"] for u in units], serials)
            check("mDNS: each unit says how it was found",
                  [sorted((f["by"], f.get("service", "")) for f in u.get("found", []))
                   for u in units],
                  [[("mdns", "_hislip._tcp")]] * UNITS)
            check("mDNS: with the host name and port it was announced under",
                  all(f.get("host", "").endswith(".local") and f["port"] > 0
                      for u in units for f in u.get("found", [])), True)
            # The find expression and the attribute filter see every name a unit was found
            # under, not only its best one.
            for expression, kind in (("TCPIP?*::SOCKET", "SOCKET"),
                                     ("?*::INSTR{VI_ATTR_TCPIP_IS_HISLIP==VI_FALSE}", "inst0")):
                listed = subprocess.run(
                    in_namespace(CLIENT_SIDE, ["/usr/bin/python3", "-c", LIST_SCRIPT,
                                               options.library, expression]),
                    env=dict(env, VANTRELVISA_FIND_TIMEOUT_MS="3000"),
                    capture_output=True, text=True, timeout=60)
                names = listed.stdout.split()
                if kind == "SOCKET":
                    check("mDNS: a service with an IPv6 address only is found",
                          "TCPIP0::[%s]::5025::SOCKET" % V6_ADDRESS in names, True)
                check("pyvisa list_resources(%r): every unit, by that name only" % expression,
                      (sorted(set(n.split("::")[1] for n in names) & set(addresses)),
                       all(kind in n for n in names)),
                      (sorted(addresses), True))

        # pyvisa's ctypes binding over the library, from the client side.
        script = LIST_SCRIPT
        listed = subprocess.run(
            in_namespace(CLIENT_SIDE, ["/usr/bin/python3", "-c", script, options.library]),
            env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=cli_bus or no_bus["DBUS_SYSTEM_BUS_ADDRESS"],
                     VANTRELVISA_FIND_TIMEOUT_MS="2000"),
            capture_output=True, text=True, timeout=60)
        check("pyvisa list_resources(): one per unit",
              [line.split("::")[1] for line in listed.stdout.split()],
              addresses + [net(OTHER_MAKER)])
        if listed.returncode != 0:
            print(listed.stderr)
        for process in (sim, other):
            process.stdin.close()
            process.terminate()
            process.wait(timeout=10)
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
