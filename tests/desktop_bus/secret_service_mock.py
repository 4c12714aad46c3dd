#!/usr/bin/python3
"""A Secret Service whose keyring is not set up yet, for the tests' private bus.

Storing a password needs the default collection, which does not exist: its
creation answers with a prompt (as a real service asks "Choose password for
new keyring"). The prompt stays open until a file named "dismiss" appears in
the control folder; then it completes as dismissed, as when the user presses
Cancel. Every prompt shown adds a line to "prompts" in that folder, so a test
can wait for the prompt and count the questions.

Usage: secret_service_mock.py CONTROL_FOLDER
"""

import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SECRET = "org.freedesktop.Secret"
SERVICE_PATH = "/org/freedesktop/secrets"
PROPERTIES = "org.freedesktop.DBus.Properties"
control = sys.argv[1]


def log(text):
    print(text, file=sys.stderr, flush=True)


class Prompt(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path
        self.waiting = False

    @dbus.service.method(SECRET + ".Prompt", in_signature="s", out_signature="")
    def Prompt(self, window_id):
        log("Prompt " + self.path)
        with open(os.path.join(control, "prompts"), "a") as prompts:
            prompts.write("create default collection\n")
        self.waiting = True
        GLib.timeout_add(20, self.poll)

    @dbus.service.method(SECRET + ".Prompt", in_signature="", out_signature="")
    def Dismiss(self):
        self.finish()

    def poll(self):
        if not self.waiting:
            return False
        if os.path.exists(os.path.join(control, "dismiss")):
            self.finish()
            return False
        return True

    def finish(self):
        log("dismissed " + self.path)
        self.waiting = False
        self.Completed(True, dbus.ObjectPath("/", variant_level=1))

    @dbus.service.signal(SECRET + ".Prompt", signature="bv")
    def Completed(self, dismissed, result):
        pass


class Service(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, SERVICE_PATH)
        self.bus = bus
        self.sessions = 0
        self.prompts = 0

    @dbus.service.method(SECRET + ".Service", in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, value):
        if algorithm != "plain":
            raise dbus.exceptions.DBusException("only plain", name="org.freedesktop.DBus.Error.NotSupported")
        self.sessions += 1
        return dbus.String("", variant_level=1), dbus.ObjectPath("%s/session/s%d" % (SERVICE_PATH, self.sessions))

    @dbus.service.method(SECRET + ".Service", in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, attributes):
        return dbus.Array([], signature="o"), dbus.Array([], signature="o")

    @dbus.service.method(SECRET + ".Service", in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        return dbus.Array(objects, signature="o"), dbus.ObjectPath("/")

    @dbus.service.method(SECRET + ".Service", in_signature="aoo", out_signature="a{o(oayays)}")
    def GetSecrets(self, items, session):
        return dbus.Dictionary({}, signature="o(oayays)")

    @dbus.service.method(SECRET + ".Service", in_signature="s", out_signature="o")
    def ReadAlias(self, name):
        return dbus.ObjectPath("/")

    @dbus.service.method(SECRET + ".Service", in_signature="a{sv}s", out_signature="oo")
    def CreateCollection(self, properties, alias):
        log("CreateCollection " + alias)
        self.prompts += 1
        path = "%s/prompt/p%d" % (SERVICE_PATH, self.prompts)
        Prompt(self.bus, path)
        return dbus.ObjectPath("/"), dbus.ObjectPath(path)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"Collections": dbus.Array([], signature="o")}


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Service(bus)
    name = dbus.service.BusName("org.freedesktop.secrets", bus)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
