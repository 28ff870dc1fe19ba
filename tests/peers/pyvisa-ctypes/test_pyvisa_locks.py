"""pyvisa's lock API through its ctypes binding and libvantrelvisa.so, against kestrova-sim:
lock_context and shared locks with a key, seen from a second session and from a second
resource manager in another process.

Usage: test_pyvisa_locks.py LIBRARY SIMULATOR
"""
import subprocess
import sys
import unittest

import pyvisa
from pyvisa.constants import AccessModes, StatusCode

import test_pyvisa_drives_vantrelvisa as drives

LIBRARY = None

# A second resource manager, in a process of its own: does one thing and prints "ok" or the
# status of the VISA error it met.
SECOND = r"""
import sys, pyvisa
library, resource, timeout, what = sys.argv[1:5]
inst = pyvisa.ResourceManager(library).open_resource(resource)
inst.timeout = int(timeout)
try:
    if what == "query":
        inst.query("*IDN?")
    elif what == "exclusive":
        with inst.lock_context(timeout=int(timeout)):
            inst.query("*IDN?")
    else:
        inst.lock(timeout=int(timeout), requested_key=what)
        inst.query("*IDN?")
        inst.unlock()
    print("ok")
except pyvisa.errors.VisaIOError as error:
    print(int(error.error_code))
"""


def second(resource, what, timeout):
    done = subprocess.run([sys.executable, "-c", SECOND, LIBRARY, resource, str(timeout), what],
                          capture_output=True, text=True, timeout=60, check=True)
    answer = done.stdout.strip()
    return answer if answer == "ok" else StatusCode(int(answer))


class PyvisaLocks(unittest.TestCase):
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
        self.addCleanup(inst.close)
        return inst

    def test_lock_context_refuses_a_second_resource_manager(self):
        for part in ("hislip", "inst0"):
            with self.subTest(part):
                inst = self.open(part)
                resource = self.sim.resource(part)
                with inst.lock_context():
                    self.assertEqual(inst.lock_state, AccessModes.exclusive_lock)
                    # The other process waits as long as its call may take: VXI-11 then
                    # refuses it, HiSLIP has held its message back until the read timed out.
                    self.assertIn(second(resource, "query", 500),
                                  (StatusCode.error_resource_locked, StatusCode.error_timeout))
                    self.assertEqual(second(resource, "exclusive", 300), StatusCode.error_timeout)
                    self.assertIn("VX2040", inst.query("*IDN?"))
                self.assertEqual(inst.lock_state, AccessModes.no_lock)
                self.assertEqual(second(resource, "query", 3000), "ok")
                self.assertEqual(second(resource, "exclusive", 3000), "ok")

    def test_shared_lock_admits_the_holders_of_its_key(self):
        inst = self.open("hislip")
        other = self.open("hislip")
        resource = self.sim.resource("hislip")
        key = inst.lock(requested_key="bench-7")
        self.assertEqual(key, b"bench-7")
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            other.query("*IDN?")
        self.assertEqual(caught.exception.error_code, StatusCode.error_resource_locked)
        self.assertEqual(other.lock(requested_key=key), key)
        self.assertIn("VX2040", other.query("*IDN?"))
        self.assertEqual(second(resource, "bench-7", 3000), "ok")
        self.assertEqual(second(resource, "another-key", 300), StatusCode.error_timeout)
        other.unlock()
        inst.unlock()
        self.assertEqual(second(resource, "another-key", 3000), "ok")

    def test_generated_key_is_shared_within_the_process(self):
        inst = self.open("inst0")
        other = self.open("inst0")
        key = inst.lock()
        self.assertTrue(key)
        self.assertEqual(other.lock(requested_key=key), key)
        other.unlock()
        inst.unlock()
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            inst.unlock()
        self.assertEqual(caught.exception.error_code, StatusCode.error_session_not_locked)


if __name__ == "__main__":
    LIBRARY, drives.SIMULATOR = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
