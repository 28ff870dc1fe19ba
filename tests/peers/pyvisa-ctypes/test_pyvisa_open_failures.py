"""What viStatusDesc says after an open that could not reach its instrument, as a pyvisa user
asks for it: the step that failed, the host and port, and how it ended.

Usage: test_pyvisa_open_failures.py LIBRARY
"""
import socket
import sys
import unittest

import pyvisa

LIBRARY = None


class OpenFailures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rm = pyvisa.ResourceManager(LIBRARY)

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()

    def failure_text(self, resource, open_timeout):
        with self.assertRaises(pyvisa.errors.VisaIOError) as failed:
            self.rm.open_resource(resource, open_timeout=open_timeout)
        text, _ = self.rm.visalib.status_description(0, failed.exception.error_code)
        return text

    def test_a_peer_that_accepts_but_never_answers_names_the_request(self):
        # The kernel completes the connection; nothing ever reads or answers.
        with socket.socket() as silent:
            silent.bind(("127.0.0.1", 0))
            silent.listen(8)
            port = silent.getsockname()[1]
            cases = {
                "hislip": ("TCPIP0::127.0.0.1::hislip0,%d::INSTR" % port,
                           "VI_ERROR_TMO: HiSLIP (port %d): no answer to Initialize from "
                           "127.0.0.1" % port),
                "vxi11": ("TCPIP0::127.0.0.1,%d::inst0::INSTR" % port,
                          "VI_ERROR_TMO: VXI-11 core channel (port %d): no answer to "
                          "create_link from 127.0.0.1" % port),
            }
            for name, (resource, expected) in cases.items():
                with self.subTest(name):
                    self.assertEqual(self.failure_text(resource, 300), expected)

    def test_a_closed_port_names_the_connect(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        text = self.failure_text("TCPIP0::127.0.0.1::%d::SOCKET" % port, 1000)
        self.assertEqual(text, "VI_ERROR_RSRC_NFOUND: TCP connect to 127.0.0.1 port %d: "
                               "refused or unreachable" % port)

    def test_an_unknown_host_name_is_said(self):
        text = self.failure_text("TCPIP0::no-such-host.invalid::5025::SOCKET", 1000)
        self.assertEqual(text, "VI_ERROR_RSRC_NFOUND: TCP connect to no-such-host.invalid port "
                               "5025: the host name no-such-host.invalid is not known")


if __name__ == "__main__":
    LIBRARY = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"])
