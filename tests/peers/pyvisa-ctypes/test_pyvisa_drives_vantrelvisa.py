"""pyvisa's own ctypes VISA binding, loading libvantrelvisa.so, drives kestrova-sim.

Usage: test_pyvisa_drives_vantrelvisa.py LIBRARY SIMULATOR
"""
import os
import subprocess
import sys
import unittest

import pyvisa

LIBRARY = SIMULATOR = None
IDENTITY = "Vantrel Technologies,VX2040,SIM0001,A.01.00"
BLOCK_LIMIT = 1 << 20


class Simulator:
    """kestrova-sim with HiSLIP, VXI-11 and socket listeners on free ports."""

    def __init__(self):
        self.process = subprocess.Popen(
            [SIMULATOR, "--hislip", "0", "--vxi11", "0", "--socket", "0",
             "--block-size", str(BLOCK_LIMIT)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.resources = []
        while len(self.resources) < 3:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("simulator ended before it was ready")
            if line.startswith("ready "):
                self.resources.append(line.split()[1])

    def resource(self, part):
        return next(r for r in self.resources if part in r)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# Entry points pyvisa's binding declares that the library does not export yet: none, every
# signature must resolve.
NOT_YET_EXPORTED = set()


class PyvisaDrivesLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator()
        cls.rm = pyvisa.ResourceManager(LIBRARY)

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.sim.stop()

    def open(self, part):
        inst = self.rm.open_resource(self.sim.resource(part))
        inst.timeout = 5000
        if part == "SOCKET":
            inst.read_termination = "\n"
        self.addCleanup(inst.close)
        return inst

    def test_every_ctypes_signature_resolves(self):
        library = self.rm.visalib.lib
        self.assertGreaterEqual(len(library._functions), 82)
        self.assertLessEqual(set(library._functions_failed), NOT_YET_EXPORTED)

    def test_close_from_another_thread_ends_a_blocked_read(self):
        import threading
        import time
        for part in ("hislip", "inst0", "SOCKET"):
            with self.subTest(part):
                inst = self.rm.open_resource(self.sim.resource(part))
                inst.timeout = 10000
                if part == "SOCKET":
                    inst.read_termination = "\n"
                outcome = []

                def read():
                    try:
                        inst.read()
                        outcome.append("answered")
                    except pyvisa.errors.VisaIOError as error:
                        outcome.append(error.error_code)

                reader = threading.Thread(target=read)
                reader.start()
                time.sleep(0.2)
                closed = time.monotonic()
                inst.close()
                reader.join(5)
                self.assertLess(time.monotonic() - closed, 0.1 + 0.4)  # generous on a loaded machine
                self.assertEqual(outcome, [pyvisa.constants.StatusCode.error_abort])

    def test_query_identity_on_every_transport(self):
        for part in ("hislip", "inst0", "SOCKET"):
            with self.subTest(part):
                inst = self.open(part)
                self.assertEqual(inst.query("*IDN?").strip(), IDENTITY)

    def test_binary_block_write_on_every_transport(self):
        # The unit parses the definite-length block whole before it finds no update running.
        data = bytes(range(256)) * 1024
        for part in ("hislip", "inst0", "SOCKET"):
            with self.subTest(part):
                inst = self.open(part)
                inst.write_binary_values(":diag:upd:block? 1, ", data, datatype="B")
                self.assertIn("No update in progress", inst.read())

    def test_session_attributes_read_at_open(self):
        inst = self.open("hislip")
        self.assertEqual(inst.interface_type, pyvisa.constants.InterfaceType.tcpip)
        self.assertEqual(inst.resource_class, "INSTR")
        self.assertEqual(inst.resource_manufacturer_name, "Vantrel Technologies")
        self.assertEqual(inst.timeout, 5000)
        inst.timeout = 1234
        self.assertEqual(inst.timeout, 1234)

    def test_timeout_raises_visa_timeout(self):
        inst = self.open("inst0")
        inst.timeout = 200
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            inst.read()
        self.assertEqual(caught.exception.error_code, pyvisa.constants.StatusCode.error_timeout)

    def test_clear_and_error_queue(self):
        for part in ("hislip", "inst0"):
            with self.subTest(part):
                inst = self.open(part)
                inst.clear()
                inst.write("*cls")
                self.assertEqual(inst.query("syst:err?").strip(), '+0,"No error"')

    def test_status_byte_shows_a_waiting_reply(self):
        # VXI-11 asks the device itself (device_readstb): MAV is set while a reply waits.
        inst = self.open("inst0")
        inst.write("*idn?")
        self.assertEqual(inst.read_stb() & 0x10, 0x10)
        inst.read()
        self.assertEqual(inst.read_stb() & 0x10, 0)
        inst.assert_trigger()

    def test_bad_names(self):
        with self.assertRaises(pyvisa.errors.VisaIOError):
            self.rm.open_resource("TCPIP0::127.0.0.1::1::SOCKET")
        # LAN instruments are reached by name only; what is listed is found on USB or GPIB.
        for name in self.rm.list_resources():
            self.assertRegex(name, r"^(USB|GPIB)")


if __name__ == "__main__":
    LIBRARY, SIMULATOR = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
