"""A stand-in for logind on a private system bus, for the clock tests: it owns
org.freedesktop.login1 and announces a sleep and a wake as logind does, with the signal
PrepareForSleep(true) and then PrepareForSleep(false), each time a line "sleep" reaches its
standard input. Says "ready" once it owns the name and "announced" after each pair.

Run by the system's Python (/usr/bin/python3), which has GObject introspection."""

import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/login1"
INTERFACE = "org.freedesktop.login1.Manager"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    loop = GLib.MainLoop()

    def announce(channel, condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        if line.strip() == "sleep":
            for going_to_sleep in (True, False):
                bus.emit_signal(None, PATH, INTERFACE, "PrepareForSleep", GLib.Variant("(b)", (going_to_sleep,)))
            bus.flush_sync(None)
            print("announced", flush=True)
        return True

    def owned(*_):
        print("ready", flush=True)
        GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, announce)

    Gio.bus_own_name_on_connection(bus, "org.freedesktop.login1", Gio.BusNameOwnerFlags.NONE, owned, None)
    loop.run()


if __name__ == "__main__":
    main()
