""""pings" through quorvane-driver against emulated far hosts (far_hosts.py) where the system or the load
works against the probe: probes of one host all in flight at once with the same identifier drawn for each,
a ping socket's identifier held by another socket, a step of the wall clock while a probe waits, a probe
thread stopped past the time-out, and a system that refuses the stamping options. The system's part is
played by a preloaded shim (system_shim.c); the truth is the packet capture.

    ping_faults_test.py --driver PATH --shim PATH --socket ping|raw

Runs itself in a private network namespace; --socket sets ping_group_range there so the probe gets an
ICMP datagram socket (ping) or falls back to a raw one (raw)."""

from __future__ import annotations

import argparse
import math
import os
import signal
import socket
import sys
import time
import unittest

import far_hosts

TIMEOUT_TEXT = "Request timeout for icmp_seq 0"

# Probes of one host all at once, each answered SPREAD_MS later than the one before.
CROWDED_V4, CROWDED_V6 = "10.77.1.1", "fd77::1:1"
CROWD = 120
SPREAD_MS = 4
# A host 100 ms away for clock steps, hosts 5 and 20 ms away without stamps.
STEPPED_V4, STEPPED_V6 = "10.77.100.1", "fd77::100:1"
UNSTAMPED = {"10.77.5.1": 5, "fd77::5:1": 5, "10.77.20.1": 20, "fd77::20:1": 20}
# Hosts about the time-out away: the first answers in time, the other two after it.
LATE = {"10.77.150.1": 1500, "10.77.210.1": 2100, "fd77::250:1": 2500}
HELD_BY_ANOTHER = 0x5151

options: argparse.Namespace


def preloaded(**knobs: str) -> dict[str, str]:
    return {"LD_PRELOAD": options.shim, **knobs}


def truncated(crossing: far_hosts.Crossing) -> int:
    return math.floor(crossing.round_trip_ms)


class ProbeFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        far_hosts.use_socket_kind(options.socket)
        delays = {CROWDED_V4: 10, CROWDED_V6: 10, STEPPED_V4: 100, STEPPED_V6: 100, **UNSTAMPED, **LATE}
        cls.hosts = far_hosts.FarHosts(delays, spreads={CROWDED_V4: SPREAD_MS, CROWDED_V6: SPREAD_MS})

    @classmethod
    def tearDownClass(cls) -> None:
        cls.hosts.close()

    def only_crossings(self, hosts: list[str]) -> dict[str, far_hosts.Crossing]:
        """The one request (and its reply) per host captured since the last look."""
        crossings = self.hosts.crossings()
        for host in hosts:
            self.assertEqual(len(crossings.get(host, [])), 1, f"requests to {host} on the wire")
        return {host: crossings[host][0] for host in hosts}

    def test_probes_in_flight_at_once_never_take_each_others_replies(self) -> None:
        # Every draw gives the same identifier, so each probe after the first has to draw again.
        with far_hosts.Driver(options.driver, preloaded(SHIM_RANDOM="0x4242")) as driver:
            probes = driver.probe_all([CROWDED_V4] * CROWD + [CROWDED_V6] * CROWD)
        crossings = self.hosts.crossings()
        for host in (CROWDED_V4, CROWDED_V6):
            seen = crossings.get(host, [])
            self.assertEqual(len(seen), CROWD, f"{host}: requests with distinct identifiers on the wire")
            self.assertTrue(all(c.requests == 1 and c.replied is not None for c in seen), host)
            figures = sorted(p.value for p in probes if p.host == host and p.ok)
            self.assertEqual(len(figures), CROWD, f"{host}: {[p.value for p in probes if not p.ok][:3]}")
            # The round trips lie SPREAD_MS apart: a probe that took another's reply shows as one figure
            # twice and one missing, which shifts every figure between them by a place.
            truths = sorted(truncated(c) for c in seen)
            wrong = [(f, t) for f, t in zip(figures, truths) if abs(f - t) > 1]
            self.assertEqual(wrong, [], f"{host}: (figure, trunc(round trip)) pairs in order")
            self.assertGreaterEqual(sum(f == t for f, t in zip(figures, truths)), 0.98 * CROWD, host)

    def test_an_identifier_another_socket_holds_is_drawn_again(self) -> None:
        if options.socket != "ping":
            self.skipTest("only a ping socket's bind finds an identifier taken")
        held = []
        try:
            for identifier in (HELD_BY_ANOTHER, HELD_BY_ANOTHER + 1):
                holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_ICMP)
                holder.bind(("0.0.0.0", identifier))
                held.append(holder)
            cases = [
                # (what the draws give, the identifier on the wire; None: the system's pick, none held)
                (f"{HELD_BY_ANOTHER:#x},0x2345", 0x2345),
                (f"{HELD_BY_ANOTHER:#x}", None),
            ]
            for draws, expected in cases:
                with far_hosts.Driver(options.driver, preloaded(SHIM_RANDOM=draws)) as driver:
                    probe = driver.probe_all([STEPPED_V4])[0]
                crossing = self.only_crossings([STEPPED_V4])[STEPPED_V4]
                self.assertTrue(probe.ok, f"draws {draws}: {probe.value}")
                self.assertEqual(probe.value, truncated(crossing), draws)
                if expected is not None:
                    self.assertEqual(crossing.identifier, expected, f"draws {draws}")
                else:
                    self.assertNotIn(crossing.identifier, (HELD_BY_ANOTHER, HELD_BY_ANOTHER + 1), draws)
        finally:
            for holder in held:
                holder.close()

    def test_a_step_of_the_wall_clock_while_waiting_leaves_the_figure_exact(self) -> None:
        for step_ms in (-40, -90, 40):
            knobs = preloaded(SHIM_WALL_STEP_MS=str(step_ms), SHIM_WALL_STEP_AFTER_MS="50")
            with far_hosts.Driver(options.driver, knobs) as driver:
                judged = far_hosts.one_at_a_time(driver, self.hosts, [STEPPED_V4, STEPPED_V6] * 3)
            summary = far_hosts.summarize(judged)[-1]
            self.assertLessEqual(summary.worst, 1, f"step {step_ms} ms\n{far_hosts.describe({-1: summary})}")
            self.assertGreaterEqual(summary.exact, summary.count - 1, f"step {step_ms} ms")

    def test_a_pause_between_clock_reads_leaves_the_figure_exact(self) -> None:
        # As a thread preempted between reading the wall clock and the monotonic one.
        with far_hosts.Driver(options.driver, preloaded(SHIM_PAUSE_AFTER_WALL_US="1600")) as driver:
            judged = far_hosts.one_at_a_time(driver, self.hosts, [STEPPED_V4, STEPPED_V6, *UNSTAMPED] * 2)
        for item in judged:
            self.assertIsNotNone(item.figure, f"{item.host}: {item.error_text}")
            self.assertLess(abs(item.figure - item.truth_ms), 1, f"{item.host}: {item.figure} ms for {item.truth_ms}")

    def test_a_reply_after_the_time_out_is_the_time_out_however_late_the_probe_wakes(self) -> None:
        order = list(LATE)
        for attempt in range(3):
            with far_hosts.Driver(options.driver) as driver:
                ids = driver.post(order)
                stopped_in_time = self.stop_before_the_time_out(driver, order)
                probes = driver.replies(order, ids)
            crossings = self.only_crossings(order)
            if stopped_in_time:
                break
        else:
            self.fail("the driver could not be stopped before its probes' time-out")
        for probe in probes:
            crossing = crossings[probe.host]
            if LATE[probe.host] < 2000:
                self.assertEqual(probe.value, truncated(crossing), probe.host)
            else:
                self.assertIsNotNone(crossing.replied, f"{probe.host}: the reply crossed the wire")
                self.assertEqual(probe.value, TIMEOUT_TEXT, f"{probe.host}: round trip {crossing.round_trip_ms} ms")

    def stop_before_the_time_out(self, driver: far_hosts.Driver, order: list[str]) -> bool:
        """Stops the driver (and its probe helper, which does raw probes) once every request has left, and
        lets it go on only after the last host's reply is in: the probing thread then wakes with the replies
        and the expired timers both ready. False when it could not be stopped before the first time-out was
        due."""
        give_up = time.monotonic() + 10
        while len(sent := self.hosts.crossings(keep=True)) < len(order):
            self.assertLess(time.monotonic(), give_up, f"requests on the wire: {sorted(sent)}")
            time.sleep(0.01)
        driver.signal(signal.SIGSTOP)
        stopped = time.clock_gettime_ns(time.CLOCK_REALTIME)
        first = min(crossings[0].sent for crossings in sent.values())
        last = max(crossings[0].sent for crossings in sent.values())
        resume = last + (max(LATE.values()) + 300) * 1_000_000
        time.sleep(max(0, resume - time.clock_gettime_ns(time.CLOCK_REALTIME)) / 1e9)
        driver.signal(signal.SIGCONT)
        return stopped < first + 1_900_000_000

    def test_refused_stamping_options_still_give_figures(self) -> None:
        order = list(UNSTAMPED) * 3
        with far_hosts.Driver(options.driver, preloaded(SHIM_REFUSE_STAMPS="1")) as driver:
            judged = far_hosts.one_at_a_time(driver, self.hosts, order)
        for item in judged:
            self.assertIsNotNone(item.figure, f"{item.host}: {item.error_text}")
            # Both instants read from the clock around the system calls: never short, late by the wake-up.
            self.assertGreaterEqual(item.figure, math.floor(item.truth_ms), item.host)
            self.assertLessEqual(item.figure, item.truth_ms + 100, item.host)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--socket", choices=sorted(far_hosts.SOCKET_KINDS), required=True)
    options, rest = parser.parse_known_args()
    far_hosts.enter_private_net()
    unittest.main(argv=[sys.argv[0], *rest])
