"""A whole update image update through pyvisa-py over the raw SCPI socket, with the command
sequence of update-bench's baseline client, for comparison with the engine.

Usage: pyvisa_py_update.py RESOURCE FILE tarvik|durnel
Prints "ok SECONDS BYTES 0" or "fail TEXT", as update-bench's children do.
pyvisa-py does not set TCP_NODELAY on its socket; it is set here, or every small reply would
wait for the delayed acknowledgement.
"""
import socket
import sys
import time

import pyvisa


def header_fields(f):
    fields = {}
    lines = 1
    i = 0
    while i < lines:
        line = f.readline()
        if not line:
            break
        text = line.rstrip(b"\n").decode("latin-1")
        if text.startswith("%") and "=" in text:
            key, value = text[1:].split("=", 1)
            if key == "headerlength":
                lines = int(value)
            fields[key] = value
        i += 1
    return fields


def counted(n):
    count = str(n)
    return ("#%d%s" % (len(count), count)).encode()


class Unit:
    def __init__(self, rm, resource):
        self.rm = rm
        self.resource = resource
        self.inst = None

    def connect(self):
        if self.inst is not None:
            self.inst.close()
        self.inst = self.rm.open_resource(self.resource)
        self.inst.timeout = 30000
        self.inst.read_termination = "\n"
        self.inst.write_termination = "\n"
        session = self.inst.visalib.sessions[self.inst.session]
        session.interface.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def query(self, command):
        return self.inst.query(command)

    def query_raw(self, data):
        self.inst.write_raw(data)
        return self.inst.read()

    def identify(self, probe):
        self.connect()
        return "," in self.query("*idn?") and "failed" not in self.query(probe)

    def drain(self):
        for _ in range(50):
            if int((self.query("syst:err?").split(",")[0] or "0")) == 0:
                break


def tarvik(unit, f, fields):
    if not unit.identify(":diag:upd:rev? 1"):
        return "no instrument", 0
    unit.drain()
    start = ':diag:upd:start? "","VX2040","",#h%s,%s' % (fields["imageaddress"], fields["imagesize"])
    if "ok" not in unit.query(start):
        return "start refused", 0
    k = int(fields["maxblocksize"])
    sent = 0
    number = 1
    while True:
        data = f.read(k)
        reply = unit.query_raw(b":diag:update:block? %d, " % number + counted(len(data)) + data + b"\n")
        if "ok" not in reply:
            return "block refused: " + reply, sent
        sent += len(data)
        number += 1
        if len(data) < k:
            break
    if "ok" not in unit.query(":diag:upd:end? 2,0"):
        return "end refused", sent
    unit.query("diag:upd:rev? 1")
    unit.query("diag:upd:priority? 1")
    return None, sent


def durnel(unit, f, fields):
    start_at = f.tell()
    chars = 0
    longest = 0
    line = 0
    while True:
        chunk = f.read(1 << 16)
        if not chunk:
            break
        chars += len(chunk)
        at = 0
        while True:
            lf = chunk.find(b"\n", at)
            if lf < 0:
                line += len(chunk) - at
                break
            longest = max(longest, line + lf + 1 - at)
            line = 0
            at = lf + 1
    f.seek(start_at)
    if not unit.identify("diag:upd:csum?"):
        return "no instrument", 0
    unit.drain()
    if not unit.identify("diag:upd:csum?"):
        return "no instrument", 0
    if int(unit.query(':diag:upd:start? 66, "vx2040","0",0,0') or 0) != 0:
        return "start refused", 0
    block_size = int(unit.query(":diag:upd:block:size?"))
    count = (chars + block_size - 1) // block_size if chars > block_size else 1
    fill = max(0, block_size - 2 * longest) if chars > block_size else block_size
    sent = 0
    number = 1
    while True:
        data = f.read(fill)
        if len(data) == fill:
            data += f.readline()
        if not data:
            break
        reply = unit.query_raw(b":diag:update:block? %d, %d, " % (number, count) + counted(len(data)) + data + b"\n")
        if int(reply or 0) != 0:
            return "block refused: " + reply, sent
        sent += len(data)
        number += 1
    checksum = unit.query("diag:upd:csum?")
    if int(unit.query(":diag:upd:end? " + checksum) or 0) != 0:
        return "end refused", sent
    if not unit.identify("diag:upd:csum?"):
        return "no reconnection", sent
    unit.inst.write(":diag:reboot")
    return None, sent


def main():
    resource, path, family = sys.argv[1], sys.argv[2], sys.argv[3]
    begin = time.perf_counter()
    rm = pyvisa.ResourceManager("@py")
    unit = Unit(rm, resource)
    with open(path, "rb") as f:
        fields = header_fields(f)
        failure, sent = (tarvik if family == "tarvik" else durnel)(unit, f, fields)
    if unit.inst is not None:
        unit.inst.close()
    rm.close()
    if failure:
        print("fail " + failure.replace("\n", " "))
        return 1
    print("ok %.6f %d 0" % (time.perf_counter() - begin, sent))
    return 0


sys.exit(main())
