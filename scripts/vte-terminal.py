#!/usr/bin/python3
# A VTE terminal (GNOME Terminal's engine, rewrap on resize) in a window of
# its own, for scripts/resize-history.sh: it runs `sh SCRIPT` at WIDTH x
# HEIGHT cells and takes commands, one a line, from the FIFO CONTROL:
#   resize W H     the terminal made W x H cells
#   history FILE   the count of lines in its scrollback written to FILE
#   size FILE      its columns and rows written to FILE
#   text FILE      the text of its scrollback and screen written to FILE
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


def scrollback_text():
    # The lines above the screen, counted in the text of scrollback and screen
    # together, which the adjustment's bounds cover: the adjustment alone lags
    # behind while output streams in.
    adjustment = terminal.get_vadjustment()
    first, last = int(adjustment.get_lower()), int(adjustment.get_upper())
    text, _ = terminal.get_text_range(first, 0, last, terminal.get_column_count(), None, None)
    return text.count("\n") - terminal.get_row_count(), text


def command(channel, _condition):
    line = channel.readline()
    if not line:
        return True
    words = line.split()
    if words[0] == "resize":
        # The window made that many cells big, as a user drags it, beside
        # the terminal's padding.
        columns, rows = int(words[1]), int(words[2])
        allocation = terminal.get_allocation()
        pad_x = allocation.width - terminal.get_column_count() * terminal.get_char_width()
        pad_y = allocation.height - terminal.get_row_count() * terminal.get_char_height()
        window.resize(columns * terminal.get_char_width() + pad_x,
                      rows * terminal.get_char_height() + pad_y)
    elif words[0] == "size":
        with open(words[1] + ".part", "w") as out:
            out.write("%d %d\n" % (terminal.get_column_count(), terminal.get_row_count()))
        os.rename(words[1] + ".part", words[1])
    elif words[0] == "text":
        with open(words[1] + ".part", "w") as out:
            out.write(scrollback_text()[1])
        os.rename(words[1] + ".part", words[1])
    elif words[0] == "history":
        with open(words[1] + ".part", "w") as out:
            out.write("%d\n" % scrollback_text()[0])
        os.rename(words[1] + ".part", words[1])
    return True


fd = os.open(control, os.O_RDWR | os.O_NONBLOCK)
channel = GLib.IOChannel.unix_new(fd)
GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN, command)
Gtk.main()
