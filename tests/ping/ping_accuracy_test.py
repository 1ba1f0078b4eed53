"""Latency figures of "pings" through quorvane-driver against the wire: emulated hosts 5, 20 and 100 ms away
(IPv4 and IPv6) behind a TUN device, the truth from the kernel's timestamps of each request and reply
(far_hosts.py). A figure is exact when it equals trunc(captured round trip in ms).

    ping_accuracy_test.py --driver PATH --socket ping|raw

Runs itself in a private network namespace; --socket sets ping_group_range there so the probe gets an
ICMP datagram socket (ping) or falls back to a raw one (raw)."""

from __future__ import annotations

import argparse
import sys
import unittest

import far_hosts

DELAYS_MS = (5, 20, 100)
ONE_AT_A_TIME_PROBES = {5: 200, 20: 150, 100: 100}
CONCURRENT_HOSTS_PER_DELAY = 40  # 120 probes in flight at once
CONCURRENT_ROUNDS = 4
REQUIRED_EXACT = 0.99

options: argparse.Namespace


class FiguresMatchTheWire(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        far_hosts.use_socket_kind(options.socket)
        cls.plan = far_hosts.HostPlan(DELAYS_MS, CONCURRENT_HOSTS_PER_DELAY)
        cls.hosts = far_hosts.FarHosts(cls.plan.delays)
        cls.driver = far_hosts.Driver(options.driver)

    @classmethod
    def tearDownClass(cls) -> None:
        try:
            cls.driver.close()
        finally:
            cls.hosts.close()

    def assert_exact(self, judged: list[far_hosts.Judged]) -> None:
        summaries = far_hosts.summarize(judged)
        report = far_hosts.describe(summaries)
        whole = summaries[-1]
        self.assertLessEqual(whole.worst, 1, f"a figure off by more than 1 ms\n{report}")
        self.assertGreaterEqual(whole.exact_share, REQUIRED_EXACT, report)
        print(f"\n{self.id()} ({options.socket} socket)\n{report}", file=sys.stderr)

    def test_one_probe_at_a_time(self) -> None:
        order = self.plan.one_at_a_time_order(ONE_AT_A_TIME_PROBES)
        self.assert_exact(far_hosts.one_at_a_time(self.driver, self.hosts, order))

    def test_120_concurrent_probes(self) -> None:
        self.assert_exact(far_hosts.all_at_once(self.driver, self.hosts, self.plan.concurrent, CONCURRENT_ROUNDS))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--socket", choices=sorted(far_hosts.SOCKET_KINDS), required=True)
    options, rest = parser.parse_known_args()
    far_hosts.enter_private_net()
    unittest.main(argv=[sys.argv[0], *rest])
