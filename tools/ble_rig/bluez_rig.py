#!/usr/bin/python3
"""Drives the mocked BlueZ of the Bluetooth LE test rig: adapters, pens with their GATT services,
notified values and the writes a pen received, and what the pen or the adapter does by itself
(dropping the link, advertising, powering off, vanishing). Talks to the bus DBUS_SYSTEM_BUS_ADDRESS
names. Runs on Debian's interpreter, whose python3-dbus and python3-dbusmock it needs, whatever
python3 comes first on PATH."""

import os
import socket
import sys
import time

import dbus
import dbus.lowlevel

BLUEZ = 'org.bluez'
MOCK = 'org.freedesktop.DBus.Mock'
BLUEZ_MOCK = 'org.bluez.Mock'
ADAPTER = 'org.bluez.Adapter1'
OBJECT_MANAGER = 'org.freedesktop.DBus.ObjectManager'
DEVICE = 'org.bluez.Device1'
SERVICE = 'org.bluez.GattService1'
CHARACTERISTIC = 'org.bluez.GattCharacteristic1'


def short(uuid16):
    return f'0000{uuid16:04x}-0000-1000-8000-00805f9b34fb'


# (service number, service UUID, [(characteristic number, UUID, flags)]); numbers make the paths.
PEN_GATT = [
    (1, '6e40ff01-b5a3-f393-e0a9-e50e24dcca9e',
     [(2, '6e40ff03-b5a3-f393-e0a9-e50e24dcca9e', ['notify'])]),
    (4, short(0x180F), [(5, short(0x2A19), ['read', 'notify'])]),
    (7, short(0xFE59), [(8, '8ec90001-f315-4f60-9fb8-838830daea50', ['write', 'notify']),
                        (9, '8ec90002-f315-4f60-9fb8-838830daea50', ['write-without-response'])]),
    (10, 'efcdab89-6745-2301-efcd-ab8967452301', [(11, short(0x5F01), ['write', 'notify'])]),
]

CHARACTERISTIC_METHODS = [
    ('ReadValue', 'a{sv}', 'ay', f"ret = self.props['{CHARACTERISTIC}']['Value']"),
    ('WriteValue', 'aya{sv}', '', ''),
    ('StartNotify', '', '', f"self.props['{CHARACTERISTIC}']['Notifying'] = True"),
    ('StopNotify', '', '', f"self.props['{CHARACTERISTIC}']['Notifying'] = False"),
]


# The template's Connect and Disconnect only signal the change; these keep the property too, as
# BlueZ does, so that a later reader of the device sees the connection.
def link_method(connected):
    check = (f"if self.props['{DEVICE}']['Connected'] == {connected}:\n"
             f"    raise dbus.exceptions.DBusException('unchanged', name='org.bluez.Error.Failed')\n")
    return check + link_change(connected)


# BlueZ marks a connected device's services resolved once it has discovered them, and unresolved
# before it reports the link down.
def link_change(connected):
    if connected:
        return (f"self.Set('{DEVICE}', 'Connected', dbus.Boolean(True))\n"
                f"self.Set('{DEVICE}', 'ServicesResolved', dbus.Boolean(True))")
    return (f"self.Set('{DEVICE}', 'ServicesResolved', dbus.Boolean(False))\n"
            f"self.Set('{DEVICE}', 'Connected', dbus.Boolean(False))")


# BlueZ pairs a Bluetooth LE device over a connection of its own, which stays up afterwards.
PAIR_AND_CONNECT = (
    f"if self.props['{DEVICE}']['Paired']:\n"
    f"    raise dbus.exceptions.DBusException('paired', name='org.bluez.Error.AlreadyExists')\n"
    f"self.props['{DEVICE}']['Paired'] = dbus.Boolean(True)\n"
    f"self.Set('{DEVICE}', 'Connected', dbus.Boolean(True))\n"
    f"self.Set('{DEVICE}', 'ServicesResolved', dbus.Boolean(True))\n"
    f"self.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{{sv}}as',\n"
    f"                ['{DEVICE}', {{'Paired': dbus.Boolean(True)}}, []])")


# A pairing that lasts until the test lets it end: it marks its start with a file in the rig's
# folder and waits for another there. The mock answers nothing else meanwhile.
def held_pairing(folder):
    return (f"import os, time\n"
            f"open('{folder}/pairing-started', 'w').close()\n"
            f"deadline = time.monotonic() + 20\n"
            f"while not os.path.exists('{folder}/pairing-released') and time.monotonic() < deadline:\n"
            f"    time.sleep(0.01)\n"
            f"self.Set('{DEVICE}', 'Paired', dbus.Boolean(True))")


# BlueZ forgets a removed device together with the GATT objects below it.
REMOVE_DEVICE = (
    "below = []\n"
    "for path in objects:\n"
    "    if path == args[0] or path.startswith(args[0] + '/'):\n"
    "        below.append((path.count('/'), path))\n"
    "for _, path in sorted(below, reverse=True):\n"
    "    interfaces = dbus.Array(list(objects[path].props.keys()), signature='s')\n"
    "    self.RemoveObject(path)\n"
    "    objects['/'].EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesRemoved', 'oas',\n"
    "                            [dbus.ObjectPath(path), interfaces])")


def bus():
    return dbus.SystemBus()


def mock_object(path, interface=MOCK):
    return dbus.Interface(bus().get_object(BLUEZ, path), interface)


def announce(path, interface, properties):
    mock_object('/').EmitSignal(OBJECT_MANAGER, 'InterfacesAdded', 'oa{sa{sv}}',
                                [dbus.ObjectPath(path),
                                 dbus.Dictionary({interface: dbus.Dictionary(properties, signature='sv')},
                                                 signature='sa{sv}')])


def add_object(path, interface, properties, methods):
    mock_object('/').AddObject(path, interface, properties, methods)
    announce(path, interface, properties)


def add_pen(adapter, address, name, omitted):
    device = mock_object('/', BLUEZ_MOCK).AddDevice(adapter, address, name)
    mock_object(device).AddMethod(DEVICE, 'Connect', '', '', link_method(True))
    mock_object(device).AddMethod(DEVICE, 'Disconnect', '', '', link_method(False))
    for number, service_uuid, characteristics in PEN_GATT:
        if service_uuid in omitted:
            continue
        service = f'{device}/service{number:04x}'
        add_object(service, SERVICE, {'UUID': service_uuid, 'Device': dbus.ObjectPath(device),
                                      'Primary': True}, [])
        for char_number, char_uuid, flags in characteristics:
            if char_uuid in omitted:
                continue
            props = {'UUID': char_uuid, 'Service': dbus.ObjectPath(service),
                     'Value': dbus.Array([], signature='y'),
                     'Flags': dbus.Array(flags, signature='s'), 'Notifying': False}
            add_object(f'{service}/char{char_number:04x}', CHARACTERISTIC, props,
                       CHARACTERISTIC_METHODS)
    print(device)


def properties(path):
    return dbus.Interface(bus().get_object(BLUEZ, path), dbus.PROPERTIES_IFACE)


def set_connected(device, connected, resolved=True):
    if not connected:
        properties(device).Set(DEVICE, 'ServicesResolved', dbus.Boolean(False))
    properties(device).Set(DEVICE, 'Connected', dbus.Boolean(connected))
    if connected and resolved:
        properties(device).Set(DEVICE, 'ServicesResolved', dbus.Boolean(True))


def set_resolved(device):
    properties(device).Set(DEVICE, 'ServicesResolved', dbus.Boolean(True))


# An advertisement BlueZ hears only while it scans; it shows as a new signal strength.
def advertise(device):
    adapter = str(properties(device).Get(DEVICE, 'Adapter'))
    if not properties(adapter).Get(ADAPTER, 'Discovering'):
        print('unheard')
        return
    rssi = -60 if properties(device).Get(DEVICE, 'RSSI') != -60 else -61
    properties(device).Set(DEVICE, 'RSSI', dbus.Int16(rssi))
    print('heard')


def objects_below(adapter):
    managed = dbus.Interface(bus().get_object(BLUEZ, '/'), OBJECT_MANAGER).GetManagedObjects()
    return {str(path): list(interfaces) for path, interfaces in managed.items()
            if str(path).startswith(adapter + '/')}


# Powering off drops every link and ends scanning before the adapter reports itself off.
def set_powered(adapter, powered):
    adapter = '/org/bluez/' + adapter
    if not powered:
        for path, interfaces in objects_below(adapter).items():
            if DEVICE in interfaces and properties(path).Get(DEVICE, 'Connected'):
                set_connected(path, False)
        if properties(adapter).Get(ADAPTER, 'Discovering'):
            properties(adapter).Set(ADAPTER, 'Discovering', dbus.Boolean(False))
    properties(adapter).Set(ADAPTER, 'Powered', dbus.Boolean(powered))


# The adapter vanishes as when its dongle is pulled: every object below it goes, deepest first,
# each with the interfaces it carried, then the adapter itself.
def remove_adapter(adapter):
    adapter = '/org/bluez/' + adapter
    gone = sorted(objects_below(adapter).items(), key=lambda item: -item[0].count('/'))
    for path, interfaces in gone + [(adapter, [ADAPTER])]:
        mock_object('/').RemoveObject(path)
        mock_object('/').EmitSignal(OBJECT_MANAGER, 'InterfacesRemoved', 'oas',
                                    [dbus.ObjectPath(path), dbus.Array(interfaces, signature='s')])


# The pen goes out of range as the tests play it: its link goes down, and the device notifier's
# test socket hears its Bluetooth link go, as udev would tell, again until the program has let the
# pen go (its battery is no longer notified). The notifier and BlueZ reach the program on threads
# of their own, so a first word may come before the program has heard BlueZ's news.
def drop_link(device, event_socket):
    if not event_socket:
        sys.exit('drop-link needs the socket the program hears device events on: '
                 'name it, or set VORN_DEVICE_EVENT_SOCKET')
    set_connected(device, False)
    adapter = str(properties(device).Get(DEVICE, 'Adapter')).rsplit('/', 1)[-1]
    event = ('removal\n/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/bluetooth/'
             f'{adapter}/{adapter}:3585').encode()
    battery = f'{device}/service0004/char0005'
    deadline = time.monotonic() + 20
    while True:
        told = tell_device_event(event_socket, event)
        if told and not properties(battery).Get(CHARACTERISTIC, 'Notifying'):
            return
        if time.monotonic() > deadline:
            sys.exit('the program did not let the pen go' if told else
                     f'nobody hears device events at {event_socket}')
        time.sleep(0.05)


def tell_device_event(path, event):
    with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as sender:
        try:
            sender.sendto(event, path)
            return True
        except OSError:
            return False


def flag(path, interface, name):
    print('true' if properties(path).Get(interface, name) else 'false')


def set_value(path, hex_value):
    value = dbus.Array(bytes.fromhex(hex_value), signature='y')
    dbus.Interface(bus().get_object(BLUEZ, path), dbus.PROPERTIES_IFACE).Set(
        CHARACTERISTIC, 'Value', value)


def writes(path):
    for _, method, args in mock_object(path).GetCalls():
        if method == 'WriteValue':
            print(bytes(args[0]).hex(), str(args[1].get('type', 'request')))


# Another program on the bus claims a pen appeared: the signal BlueZ would send, from elsewhere.
def foreign_device(adapter, address, name):
    path = f"/org/bluez/{adapter}/dev_{address.replace(':', '_')}"
    message = dbus.lowlevel.SignalMessage('/', OBJECT_MANAGER, 'InterfacesAdded')
    message.append(dbus.ObjectPath(path),
                   dbus.Dictionary({DEVICE: dbus.Dictionary(
                       {'Address': address, 'Name': name, 'Adapter': dbus.ObjectPath(f'/org/bluez/{adapter}'),
                        'Connected': dbus.Boolean(True), 'Paired': dbus.Boolean(True)},
                       signature='sv')}, signature='sa{sv}'),
                   signature='oa{sa{sv}}')
    connection = bus()
    connection.send_message(message)
    connection.flush()


def wait_for_bluez(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if bus().name_has_owner(BLUEZ):
                return
        except dbus.exceptions.DBusException:
            pass
        time.sleep(0.05)
    sys.exit('the mocked BlueZ did not come up')


def main(argv):
    command, args = argv[1], argv[2:]
    if command == 'wait':
        wait_for_bluez(float(args[0]))
    elif command == 'add-adapter':
        adapter = mock_object('/', BLUEZ_MOCK).AddAdapter(args[0], 'rig')
        mock_object(adapter).AddMethod(ADAPTER, 'RemoveDevice', 'o', '', REMOVE_DEVICE)
    elif command == 'remove-adapter':
        remove_adapter(args[0])
    elif command == 'power':
        set_powered(args[0], args[1] == 'on')
    elif command == 'pairing-connects':
        mock_object(args[0]).AddMethod(DEVICE, 'Pair', '', '', PAIR_AND_CONNECT)
    elif command == 'foreign-device':
        foreign_device(args[0], args[1], args[2])
    elif command == 'hold-pairing':
        mock_object(args[0]).AddMethod(DEVICE, 'Pair', '', '', held_pairing(args[1]))
    elif command == 'link':
        set_connected(args[0], args[1] != 'down', args[1] == 'up')
    elif command == 'drop-link':
        drop_link(args[0], args[1] if len(args) > 1 else os.environ.get('VORN_DEVICE_EVENT_SOCKET'))
    elif command == 'resolve':
        set_resolved(args[0])
    elif command == 'advertise':
        advertise(args[0])
    elif command == 'flag':
        flag(args[0], args[1], args[2])
    elif command == 'add-pen':
        add_pen(args[0], args[1], args[2], set(args[3:]))
    elif command == 'set-value':
        set_value(args[0], args[1])
    elif command == 'writes':
        writes(args[0])
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    main(sys.argv)
