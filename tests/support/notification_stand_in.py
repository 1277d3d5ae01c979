"""Stand-in for the desktop's notification service, for tests only.

It owns org.freedesktop.Notifications on the current session bus, accepts
notices like a desktop would and appends each one as a JSON line to the
journal, so a test can see exactly what arrived. With --refuse every notice
is answered with a D-Bus error instead, with --stall never answered.
"""

import argparse
import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"
READY_LINE = "Benachrichtigungsdienst bereit"


class Refused(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.Notifications.Error.Refused"


class NotificationService(dbus.service.Object):
    def __init__(self, bus, journal, refuse, stall):
        super().__init__(bus, OBJECT_PATH)
        self._journal = journal
        self._refuse = refuse
        self._stall = stall
        self._last_id = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("answer", "fail"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout,
               answer, fail):
        if self._stall:
            return
        if self._refuse:
            fail(Refused("Benachrichtigungen sind abgeschaltet."))
            return
        entry = {
            "app_name": str(app_name),
            "summary": str(summary),
            "body": str(body),
            "expire_timeout": int(expire_timeout),
        }
        # Written before the answer, so the caller finds it once Notify returns.
        with open(self._journal, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self._last_id += 1
        answer(dbus.UInt32(self._last_id))

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body"], signature="s")

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("Quellmar-Teststand", "Quellmar", "1.0", "1.2")

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, dbus.UInt32(3))

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--journal", required=True, help="file that receives one JSON line per notice")
    parser.add_argument("--refuse", action="store_true", help="answer every notice with a D-Bus error")
    parser.add_argument("--stall", action="store_true", help="never answer a notice")
    options = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)

    bus = dbus.SessionBus()
    service = NotificationService(bus, options.journal, options.refuse, options.stall)
    reply = bus.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
        print("Der Name %s ist schon vergeben." % BUS_NAME, file=sys.stderr, flush=True)
        return 1
    print(READY_LINE, flush=True)
    loop.run()
    service.remove_from_connection()
    bus.release_name(BUS_NAME)
    return 0


if __name__ == "__main__":
    sys.exit(main())
