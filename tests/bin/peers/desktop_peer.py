#!/usr/bin/python3
"""A stand-in for the desktop's side of the session bus in tests.

It owns org.kde.StatusNotifierWatcher (a tray host), reads the menu of every item that
registers, and listens to com.canonical.Unity.LauncherEntry Update signals. Each observation
is one line appended to the file named by HV_PEER_OUT:
  ready
  item <bus name> <path>
  menu <id>=<label> <id>=<label> ...
  launcher <app uri> count=<n> count-visible=<b> progress=<d> progress-visible=<b>
With the argument "launcher-only" it owns no watcher and only listens to the launcher entry (a
desktop without a tray host). With the argument "click-quit=<file>" it sends the dbusmenu "clicked" event to the second
menu item (the quit entry) once the menu has been read and the file exists.
"""
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

launcher_only = "launcher-only" in sys.argv[1:]
click_quit = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("click-quit=")), None)
items = []
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def say(line):
    with open(os.environ["HV_PEER_OUT"], "a", encoding="utf-8") as out:
        out.write(line + "\n")


def read_menu(service, path):
    props = bus.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                          GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
    menu_path = props.unpack()[0]
    layout = bus.call_sync(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
    _, (_, _, children) = layout.unpack()
    entries = [(child[0], child[1].get("label", "")) for child in children]
    say("menu " + " ".join(f"{i}={label}" for i, label in entries))
    if click_quit is not None and len(entries) >= 2:
        GLib.timeout_add(100, click_when_asked, service, menu_path, entries[1][0])
    return False


def click_when_asked(service, menu_path, quit_id):
    if not os.path.exists(click_quit):
        return True
    say(f"clicking {quit_id}")
    bus.call(service, menu_path, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (quit_id, "clicked", GLib.Variant("s", ""), 0)),
             None, Gio.DBusCallFlags.NONE, 5000, None, None)
    return False


def on_method(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        arg = params.unpack()[0]
        # An item names its object path (its bus name is the sender) or its bus name.
        service, item_path = (sender, arg) if arg.startswith("/") else (arg, "/StatusNotifierItem")
        items.append(f"{service}{item_path}")
        say(f"item {service} {item_path}")
        invocation.return_value(None)
        conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                         "StatusNotifierItemRegistered", GLib.Variant("(s)", (items[-1],)))
        # Read the menu once the item has had time to export it.
        GLib.timeout_add(500, read_menu, service, item_path)
    else:
        invocation.return_value(None)


def on_get(conn, sender, path, iface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_launcher(conn, sender, path, iface, signal, params):
    uri, props = params.unpack()
    fields = " ".join(f"{k}={props[k]}" for k in sorted(props))
    say(f"launcher {uri} {fields}")


bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                     Gio.DBusSignalFlags.NONE, on_launcher)
if launcher_only:
    # The match rule is in place once the bus has answered a call after it.
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, None,
                  Gio.DBusCallFlags.NONE, 5000, None)
    say("ready")
    GLib.MainLoop().run()
    sys.exit(0)
node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_method, on_get, None)


def on_name(conn, name):
    say("ready")


Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, on_name, None)
GLib.MainLoop().run()
