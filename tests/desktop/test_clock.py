"""The clock as a laptop's meets it, in the real program with its clock faked by libfaketime: a
sleep that logind announces on waking, the wall clock jumping with nothing announced, and the
turn of the day. The monotonic clock stays real, as it is across a jump; a sleep shows as the
wall clock moving on while the monotonic clock did not."""

import contextlib
import datetime
import glob
import os
import shutil
import sqlite3
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from tests.desktop.engine import EngineTest, free_port
from tests.desktop.harness import Program, wait_until

STAND_IN_LOGIND = Path(__file__).with_name("stand_in_logind.py")
FAKETIME = next(iter(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")), None)


class FakedClock:
    """The wall clock of the programs started with `env`, `offset` seconds from the real one."""

    def __init__(self, test, offset=0):
        folder = Path(tempfile.mkdtemp(prefix="pinlet-clock-"))
        test.addCleanup(shutil.rmtree, folder, True)
        self.file = folder / "offset"
        self.set(offset)
        self.env = {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": str(self.file),
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1", "FAKETIME_CACHE_DURATION": "1"}

    def set(self, offset):
        self.offset = offset
        self.file.write_text(f"{offset:+d}\n")
        time.sleep(1.2)  # the programs read it again once their second of caching is over

    def now(self):
        return datetime.datetime.now() + datetime.timedelta(seconds=self.offset)


class StandInLogind:
    """logind on a private system bus, which announces a sleep and a wake on `sleep()`."""

    def __init__(self, test):
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, text=True)
        test.addCleanup(self.bus.kill)
        self.address = self.bus.stdout.readline().strip()
        self.logind = subprocess.Popen(["/usr/bin/python3", str(STAND_IN_LOGIND)], text=True,
                                       env={**os.environ, "DBUS_SYSTEM_BUS_ADDRESS": self.address},
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        test.addCleanup(self.logind.kill)
        test.assertEqual(self.logind.stdout.readline().strip(), "ready")

    def sleep(self):
        self.logind.stdin.write("sleep\n")
        self.logind.stdin.flush()
        assert self.logind.stdout.readline().strip() == "announced"


@unittest.skipUnless(FAKETIME, "needs libfaketime")
class Clock(EngineTest):
    def start_with_clock(self, clock, system_bus):
        """The program on the faked clock, with `system_bus` as its system bus, its page driven."""
        address = f"127.0.0.1:{free_port()}"
        program = Program(self.account, env={**clock.env, "DBUS_SYSTEM_BUS_ADDRESS": system_bus,
                                             "PINLET_TEST_AUTOMATION": address})
        self.programs.append(program)
        program.automation_address = address
        program.wait_for_panel(timeout=60)
        return program

    def remind_in(self, clock, minutes, title):
        """A returning person's to-do due today with a reminder `minutes` ahead on the faked clock."""
        self.become_returning()
        at = clock.now() + datetime.timedelta(minutes=minutes)
        self.account.seed_todos_due_today((title, None))
        with self.account_db() as db, db:
            db.execute("UPDATE todos SET remind_at = ?, due_date = ?",
                       (at.isoformat(timespec="milliseconds"), f"{at.date().isoformat()}T00:00:00"))

    def account_db(self):
        return contextlib.closing(sqlite3.connect(self.account.database_path))

    def test_a_reminder_due_during_a_sleep_fires_when_logind_announces_the_wake(self):
        clock = FakedClock(self)
        logind = StandInLogind(self)
        self.remind_in(clock, 30, "睡醒提醒")
        # Started as at log-in, the panel has no focus: reminders go to system notifications.
        self.start_with_clock(clock, logind.address)
        clock.set(3600)  # an hour asleep: the wall clock moved on, the monotonic clock did not
        logind.sleep()
        self.assertIn("睡醒提醒", self.notifications.wait_for(summary="待办提醒", timeout=10)["body"])

    def test_a_reminder_passed_by_a_jump_of_the_clock_fires_within_the_minute(self):
        """No logind to tell, and a clock faked inside the process that no system timer sees: the
        program compares its clocks once a minute."""
        clock = FakedClock(self)
        self.remind_in(clock, 30, "跳过的提醒")
        self.start_with_clock(clock, "unix:path=/nonexistent/system_bus_socket")
        clock.set(86_400)
        self.assertIn("跳过的提醒", self.notifications.wait_for(summary="待办提醒", timeout=75)["body"])

    def test_the_panel_left_open_over_midnight_shows_the_new_day(self):
        """A wake shortly before midnight on a later day re-arms the day's timer; the turn of the
        day then refreshes the header and the rows."""
        clock = FakedClock(self)
        logind = StandInLogind(self)
        self.become_returning()
        program = self.start_with_clock(clock, logind.address)
        page = self.page(program)
        midnight = datetime.datetime.combine(datetime.date.today() + datetime.timedelta(days=2), datetime.time())
        clock.set(round((midnight - datetime.datetime.now()).total_seconds()) - 15)
        logind.sleep()
        today = clock.now().date()
        tomorrow = today + datetime.timedelta(days=1)
        weekday = "一二三四五六日"
        shown = lambda day: f"{day.month}月{day.day}日周{weekday[day.weekday()]}"
        subtitle = "return document.querySelector('.title-copy small')?.textContent"
        wait_until(lambda: page.read(subtitle) == shown(today), what="the header of the day woken on")
        wait_until(lambda: page.read(subtitle) == shown(tomorrow), timeout=40, what="the header of the new day")
        program.screenshot("panel after midnight")
