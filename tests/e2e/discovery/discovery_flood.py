#!/usr/bin/python3
"""A flood of forged answers to the VXI-11 broadcast: two network namespaces joined by a veth
pair, kestrova-cli discover on one side, on the other a scripted responder that answers every
portmapper GETPORT it hears from hundreds of forged source addresses, some inside the
client's network and some outside it. discover must end by its deadline, list at most 256
hosts and say that more answered, and list none from outside the client's network.

Usage: discovery_flood.py --cli CLI
Exit 77 (skipped) without root, ip netns or veth support."""

import argparse
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import time

SKIP = 77
RESPONDER_SIDE, CLIENT_SIDE = "kf-rsp-%d" % os.getpid(), "kf-cli-%d" % os.getpid()
MOST_LISTED = 256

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


def run(*command):
    subprocess.run(list(command), check=True)


def in_namespace(namespace, command):
    return ["ip", "netns", "exec", namespace] + command


class Namespaces:
    """The two namespaces and the veth pair; everything started in them is killed on exit."""

    def __init__(self, network):
        self.network = network
        self.made = []

    def __enter__(self):
        for namespace in (RESPONDER_SIDE, CLIENT_SIDE):
            if subprocess.run(["ip", "netns", "add", namespace]).returncode != 0:
                self.__exit__()
                skip("ip netns add failed (needs root)")
            self.made.append(namespace)
        try:
            run("ip", "link", "add", "kfv-rsp", "netns", RESPONDER_SIDE, "type", "veth",
                "peer", "name", "kfv-cli", "netns", CLIENT_SIDE)
        except subprocess.CalledProcessError:
            self.__exit__()
            skip("no veth support here")
        for namespace, device, host in ((RESPONDER_SIDE, "kfv-rsp", 2), (CLIENT_SIDE, "kfv-cli", 1)):
            ns = ["ip", "netns", "exec", namespace]
            run(*ns, "ip", "link", "set", "lo", "up")
            run(*ns, "ip", "addr", "add", "%s.0.%d/16" % (self.network, host), "brd", "+",
                "dev", device)
            run(*ns, "ip", "link", "set", device, "up")
            # The client's system must pass forged sources on: the library is what is tested.
            for scope in ("all", "default", device):
                run(*ns, "sysctl", "-q", "-w", "net.ipv4.conf.%s.rp_filter=0" % scope)
        return self

    def __exit__(self, *exc):
        for namespace in self.made:
            pids = subprocess.run(["ip", "netns", "pids", namespace], capture_output=True,
                                  text=True).stdout.split()
            for pid in pids:
                subprocess.run(["kill", "-9", pid])
            subprocess.run(["ip", "netns", "delete", namespace])


RESPONDER = r'''
import socket, struct, sys, time
sources = sys.argv[1].split(",")
listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("0.0.0.0", 111))
raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
print("ready", flush=True)
while True:
    call, (host, port) = listener.recvfrom(1500)
    if len(call) < 4:
        continue
    # An accepted, successful portmapper reply to the call: port 1024.
    reply = call[:4] + struct.pack(">IIIIII", 1, 0, 0, 0, 0, 1024)
    for number, source in enumerate(sources):
        # A short pause now and then, as answers from many hosts spread out on a network.
        if number % 32 == 31:
            time.sleep(0.001)
        udp = struct.pack(">HHHH", 111, port, 8 + len(reply), 0) + reply
        header = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0,
                             socket.inet_aton(source), socket.inet_aton(host))
        raw.sendto(header + udp, (host, 0))
'''


def discover(cli, env, timeout, *extra):
    started = time.monotonic()
    result = subprocess.run(
        in_namespace(CLIENT_SIDE, [cli, "discover", "--json", "--timeout", str(timeout)] +
                     list(extra)), env=env, capture_output=True, text=True, timeout=120)
    took = time.monotonic() - started
    try:
        return json.loads(result.stdout), took
    except ValueError:
        print(result.stdout[-2000:], result.stderr[-2000:])
        return {"units": []}, took


def start_responder(sources):
    responder = subprocess.Popen(
        in_namespace(RESPONDER_SIDE, ["/usr/bin/python3", "-c", RESPONDER, ",".join(sources)]),
        stdout=subprocess.PIPE, text=True)
    check("responder ready", responder.stdout.readline().strip(), "ready")
    return responder


def stop(process):
    process.terminate()
    process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    options = parser.parse_args()
    cli = os.path.abspath(options.cli)
    if os.geteuid() != 0 or not shutil.which("ip"):
        skip("needs root and iproute2 (ip netns)")

    network = "10.%d" % (150 + os.getpid() % 100)
    inside = ["%s.%d.%d" % (network, 1 + i // 200, 1 + i % 200) for i in range(300)]
    outside = ["192.0.2.%d" % (1 + i) for i in range(40)] + \
              ["10.%d.0.%d" % (149 - os.getpid() % 100, 1 + i) for i in range(40)]
    # No D-Bus: the search is the broadcast alone.
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/kestrova-flood")
    with Namespaces(network):
        # Forged answers from outside the client's network only, and three from inside.
        responder = start_responder(outside[:40] + inside[:3] + outside[40:])
        found, _ = discover(cli, env, 1, "--resources")
        check("answers from outside the network are ignored",
              sorted(u["resource"] for u in found["units"]),
              sorted("TCPIP0::%s::inst0::INSTR" % a for a in inside[:3]))
        stop(responder)

        # The flood: 300 forged hosts inside the network, 80 outside, on every call.
        responder = start_responder(inside[:150] + outside + inside[150:])
        timeout = 1
        found, took = discover(cli, env, timeout)
        stop(responder)
        hosts = [u["resource"].split("::")[1] for u in found["units"]]
        check("at most %d hosts listed" % MOST_LISTED, len(hosts), MOST_LISTED)
        check("all of them from inside the network", all(h in inside for h in hosts), True)
        check("the note says more answered",
              "More than 256 hosts answered" in found.get("note", ""), True)
        # Before, every forged host was connected to in turn for minutes; now the search and
        # the identification each end by their deadline (the bound is generous for a loaded
        # machine and far below what an unbounded identification takes).
        print("discover took %.1f s" % took)
        check("discover ends a bounded time after its deadlines", took < 10 * timeout + 15, True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
