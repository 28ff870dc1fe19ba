"""One workload through pyvisa-py, for comparison with libvantrelvisa.

Usage: pyvisa_py_client.py RESOURCE block|query COUNT BLOCK_BYTES
Prints the elapsed seconds of the timed part.
"""
import sys
import time

import pyvisa


def main():
    resource, kind, count, block_bytes = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(resource)
    inst.timeout = 60000
    inst.read_termination = "\n"
    inst.write_termination = "\n"
    if kind == "block":
        length = str(block_bytes)
        message = (":diag:upd:block? 1, #%d%s" % (len(length), length)).encode() + b"S" * block_bytes + b"\n"
        start = time.perf_counter()
        for _ in range(count):
            inst.write_raw(message)
            inst.read()
    else:
        start = time.perf_counter()
        for _ in range(count):
            inst.query("*idn?")
    print("%.6f" % (time.perf_counter() - start))
    inst.close()
    rm.close()


main()
