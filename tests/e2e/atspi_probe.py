#!/usr/bin/python3
# Reads the running Linux reader the way Orca does, over AT-SPI2 on the
# accessibility bus, and prints what it found one fact a line ("path key=value",
# texts with \n for line breaks). "dialog NAME" reads the application's dialog
# and presses its button NAME; "reader NAME" reads the reader's document and
# presses its button NAME, then prints the document's description once it changed.
import sys
import time

import dbus

A = 'org.a11y.atspi.Accessible'
P = 'org.freedesktop.DBus.Properties'


def line(s):
    return str(s).replace('\\', '\\\\').replace('\n', '\\n')


def main():
    mode, press = sys.argv[1], sys.argv[2]
    bus = dbus.SessionBus()
    address = bus.get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(dbus_interface='org.a11y.Bus')
    a11y = dbus.bus.BusConnection(address)

    def obj(ref):
        return a11y.get_object(ref[0], ref[1])

    def prop(o, iface, name):
        return o.Get(iface, name, dbus_interface=P)

    def children(o):
        return [obj(c) for c in o.GetChildren(dbus_interface=A)]

    def role(o):
        return str(o.GetRoleName(dbus_interface=A))

    def describe(o, path):
        ifaces = [str(i) for i in o.GetInterfaces(dbus_interface=A)]
        print('%s role=%s' % (path, role(o).replace(' ', '_')))
        print('%s name=%s' % (path, line(prop(o, A, 'Name'))))
        print('%s description=%s' % (path, line(prop(o, A, 'Description'))))
        if 'org.a11y.atspi.Text' in ifaces:
            print('%s text=%s' % (path, line(o.GetText(0, -1, dbus_interface='org.a11y.atspi.Text'))))
        if 'org.a11y.atspi.Action' in ifaces:
            print('%s action=%s' % (path, o.GetName(0, dbus_interface='org.a11y.atspi.Action')))
        if 'org.a11y.atspi.Value' in ifaces:
            print('%s value=%g of %g' % (path, prop(o, 'org.a11y.atspi.Value', 'CurrentValue'),
                                         prop(o, 'org.a11y.atspi.Value', 'MaximumValue')))
        if 'org.a11y.atspi.Component' in ifaces:
            x, y, w, h = o.GetExtents(dbus.UInt32(0), dbus_interface='org.a11y.atspi.Component')
            print('%s bounds=%d,%d,%d,%d' % (path, x, y, w, h))

    root = a11y.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
    app = None
    for _ in range(200):
        app = next((a for a in children(root) if str(prop(a, A, 'Name')) == 'Quorlin'), None)
        if app is not None:
            break
        time.sleep(0.1)
    if app is None:
        print('no application')
        return 2
    # The dialog that has the button; the reader's document once it shows a book.
    def found():
        for t in children(app):
            if mode == 'dialog' and role(t) == 'dialog':
                if any(str(prop(c, A, 'Name')) == press for c in children(t)):
                    return t
            if mode != 'dialog' and role(t) == 'frame':
                d = children(t)[0]
                if str(prop(d, A, 'Name')) and str(prop(d, A, 'Description')):
                    return d
        return None
    doc = None
    for _ in range(300):
        doc = found()
        if doc is not None:
            break
        time.sleep(0.1)
    if doc is None:
        print('no ' + mode)
        return 3
    describe(doc, 'doc')
    target = None
    for i, c in enumerate(children(doc), 1):
        describe(c, 'child%d' % i)
        for k, g in enumerate(children(c), 1):
            describe(g, 'child%d.child%d' % (i, k))
        if target is None and str(prop(c, A, 'Name')) == press:
            target = c
    sys.stdout.flush()
    if target is None:
        return 0
    before = str(prop(doc, A, 'Description'))
    done = target.DoAction(0, dbus_interface='org.a11y.atspi.Action')
    print('pressed=%s %s' % (press, bool(done)))
    if mode == 'dialog':
        return 0
    after = before
    for _ in range(100):
        after = str(prop(doc, A, 'Description'))
        if after != before:
            break
        time.sleep(0.1)
    print('after description=%s' % line(after))
    first = children(doc)[0]
    print('after child1 text=%s' % line(first.GetText(0, -1, dbus_interface='org.a11y.atspi.Text')))
    return 0


sys.exit(main())
