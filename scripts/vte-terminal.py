#!/usr/bin/python3
# A VTE terminal (GNOME Terminal's engine, rewrap on resize) in a window of
# its own, for scripts/resize-history.sh: it runs `sh SCRIPT` at WIDTH x
# HEIGHT cells and takes commands, one a line, from the FIFO CONTROL:
#   resize W H     the terminal made W x H cells
#   history FILE   the count of lines in its scrollback written to FILE
# Usage: vte-terminal.py WIDTH HEIGHT SCRIPT CONTROL
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import GLib, Gtk, Vte  # noqa: E402

width, height, script, control = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]

terminal = Vte.Terminal()
terminal.set_rewrap_on_resize(True)
terminal.set_scrollback_lines(100000)
terminal.set_size(width, height)
window = Gtk.Window(title="rainvte")
window.add(terminal)
window.connect("destroy", Gtk.main_quit)
terminal.connect("child-exited", lambda *_: Gtk.main_quit())
terminal.spawn_async(Vte.PtyFlags.DEFAULT, os.getcwd(), ["/bin/sh", script], None,
                     GLib.SpawnFlags.DEFAULT, None, None, -1, None, None)
window.show_all()


def scrollback():
    # The rows above the screen: the adjustment runs over scrollback and screen.
    adjustment = terminal.get_vadjustment()
    return int(adjustment.get_upper() - adjustment.get_lower() - terminal.get_row_count())


def command(channel, _condition):
    line = channel.readline()
    if not line:
        return True
    words = line.split()
    if words[0] == "resize":
        terminal.set_size(int(words[1]), int(words[2]))
    elif words[0] == "history":
        with open(words[1] + ".part", "w") as out:
            out.write("%d\n" % scrollback())
        os.rename(words[1] + ".part", words[1])
    return True


fd = os.open(control, os.O_RDWR | os.O_NONBLOCK)
channel = GLib.IOChannel.unix_new(fd)
GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN, command)
Gtk.main()
