"""pyvisa's high-level event API, through its ctypes binding and libvantrelvisa.so, against
kestrova-sim's service requests over HiSLIP and VXI-11.

Usage: test_pyvisa_events.py LIBRARY SIMULATOR
"""
import os
import sys
import threading
import unittest

import pyvisa
from pyvisa.constants import EventMechanism, EventType, StatusCode

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_pyvisa_drives_vantrelvisa as peer  # noqa: E402  (the simulator runner)

LAN_INSTR = ("hislip", "inst0")
# pyvisa 1.11 offers wait_for_srq on GPIB instruments only; it uses nothing but the event
# calls and the status byte, which every INSTR resource has.
wait_for_srq = pyvisa.resources.GPIBInstrument.wait_for_srq


class PyvisaEvents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = peer.Simulator()
        try:
            cls.rm = pyvisa.ResourceManager(peer.LIBRARY)
        except Exception:
            cls.sim.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.sim.stop()

    def open(self, part):
        inst = self.rm.open_resource(self.sim.resource(part))
        inst.timeout = 5000
        self.addCleanup(inst.close)
        inst.clear()
        inst.write("*CLS")
        return inst

    @staticmethod
    def request_service(inst):
        # Operation complete is an enabled standard event, ESB the enabled summary bit.
        inst.write("*ESE 1")
        inst.write("*SRE 32")
        inst.write("*OPC")

    def test_wait_for_srq_after_opc(self):
        for part in LAN_INSTR:
            with self.subTest(part):
                inst = self.open(part)
                # The request must not come before anyone listens for it.
                inst.enable_event(EventType.service_request, EventMechanism.queue)
                self.request_service(inst)
                wait_for_srq(inst, 5000)
                # The poll inside wait_for_srq took RQS; ESB stays until *ESR? reads it.
                self.assertEqual(inst.read_stb() & 0x60, 0x20)
                self.assertEqual(inst.query("*ESR?").strip(), "1")
                self.assertEqual(inst.read_stb() & 0x20, 0)

    def test_event_queue(self):
        for part in LAN_INSTR:
            with self.subTest(part):
                inst = self.open(part)
                inst.enable_event(EventType.service_request, EventMechanism.queue)
                timed_out = inst.wait_on_event(EventType.service_request, 100,
                                               capture_timeout=True)
                self.assertTrue(timed_out.timed_out)
                self.request_service(inst)
                response = inst.wait_on_event(EventType.service_request, 5000)
                self.assertFalse(response.timed_out)
                self.assertEqual(response.event.event_type, EventType.service_request)
                response.event.close()
                inst.disable_event(EventType.service_request, EventMechanism.queue)
                with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
                    inst.wait_on_event(EventType.service_request, 0)
                self.assertEqual(caught.exception.error_code, StatusCode.error_not_enabled)

    def test_event_handler(self):
        for part in LAN_INSTR:
            with self.subTest(part):
                inst = self.open(part)
                seen = []
                called = threading.Event()

                def handler(resource, event, user_handle):
                    seen.append((resource.session, event.event_type,
                                 threading.current_thread() is threading.main_thread()))
                    called.set()

                wrapped = inst.wrap_handler(handler)
                handle = inst.install_handler(EventType.service_request, wrapped, 42)
                inst.enable_event(EventType.service_request, EventMechanism.handler)
                self.request_service(inst)
                self.assertTrue(called.wait(5))
                inst.disable_event(EventType.service_request, EventMechanism.handler)
                inst.uninstall_handler(EventType.service_request, wrapped, handle)
                self.assertEqual(seen, [(inst.session, EventType.service_request, False)])

    def test_read_stb_trigger_and_clear(self):
        for part in LAN_INSTR:
            with self.subTest(part):
                inst = self.open(part)
                self.assertEqual(inst.query("*SRE 16;*SRE?").strip(), "16")
                inst.assert_trigger()
                inst.write("*IDN?")
                inst.clear()
                self.assertEqual(inst.query("*OPC?").strip(), "1")
                self.assertEqual(inst.read_stb() & 0x10, 0)


if __name__ == "__main__":
    peer.LIBRARY, peer.SIMULATOR = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
