"""pyvisa's high-level API over libvantrelvisa: queries, binary and ASCII values, and the
library's buffered and file calls, against kestrova-sim on every LAN transport.

Usage: test_pyvisa_high_level.py LIBRARY SIMULATOR
"""
import os
import struct
import sys
import tempfile
import unittest

import pyvisa
from pyvisa import constants

import test_pyvisa_drives_vantrelvisa as drives

LIBRARY = None
TRANSPORTS = ("hislip", "inst0", "SOCKET")


class HighLevel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = drives.Simulator()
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
            inst.write_termination = "\n"
        self.addCleanup(inst.close)
        return inst

    def test_query(self):
        for part in TRANSPORTS:
            with self.subTest(part):
                self.assertEqual(self.open(part).query("*IDN?").strip(), drives.IDENTITY)

    def test_control_ren_puts_lan_instruments_back_to_local(self):
        # VXI-11 and HiSLIP carry remote and local; a raw socket has no way to.
        for part in ("hislip", "inst0"):
            for mode in constants.RENLineOperation:
                with self.subTest(part=part, mode=mode.name):
                    self.assertEqual(self.open(part).control_ren(mode),
                                     constants.StatusCode.success)
        socket = self.open("SOCKET")
        with self.assertRaises(pyvisa.errors.VisaIOError) as refused:
            self.rm.visalib.gpib_control_ren(socket.session,
                                             constants.RENLineOperation.deassert_gtl)
        self.assertEqual(refused.exception.error_code,
                         constants.StatusCode.error_nonsupported_operation)

    def test_binary_values_out_and_back(self):
        # 16-bit values whose bytes include line feeds, the raw socket's terminator.
        values = list(range(-600, 600, 3)) + [10, 2570, -32768, 32767]
        for part in TRANSPORTS:
            for big in (True, False):
                with self.subTest(part=part, big_endian=big):
                    inst = self.open(part)
                    inst.write_binary_values("TRAC:DATA ", values, datatype="h",
                                             is_big_endian=big)
                    back = inst.query_binary_values("TRAC:DATA?", datatype="h",
                                                    is_big_endian=big)
                    self.assertEqual(back, values)

    def test_float_binary_values_and_ascii_values(self):
        values = [1.5, -2.25, 3.0, 0.0, 1e6]
        for part in TRANSPORTS:
            with self.subTest(part):
                inst = self.open(part)
                inst.write_binary_values("TRAC:DATA ", values, datatype="f", is_big_endian=True)
                self.assertEqual(inst.query_binary_values("TRAC:DATA?", datatype="f",
                                                          is_big_endian=True), values)
                # The trace memory lists its bytes as numbers.
                numbers = inst.query_ascii_values("TRAC:DATA:ASC?", converter="d")
                self.assertEqual(numbers, list(struct.pack(">5f", *values)))

    def test_buffered_and_file_calls(self):
        inst = self.open("hislip")
        lib, session = inst.visalib, inst.session
        lib.buffer_write(session, b"*IDN?\n")
        lib.flush(session, constants.BufferOperation.flush_write_buffer)
        data, status = lib.buffer_read(session, 8)
        self.assertEqual(bytes(data), b"Vantrel ")
        self.assertEqual(status, constants.StatusCode.success_max_count_read)
        lib.flush(session, constants.BufferOperation.discard_read_buffer)
        with tempfile.TemporaryDirectory() as folder:
            command = os.path.join(folder, "command")
            reply = os.path.join(folder, "reply")
            with open(command, "wb") as file:
                file.write(b"*IDN?\n")
            lib.write_from_file(session, command, 100)
            lib.read_to_file(session, reply, 100)
            with open(reply, "rb") as file:
                self.assertEqual(file.read().strip().decode(), drives.IDENTITY)


if __name__ == "__main__":
    LIBRARY, drives.SIMULATOR = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
