#!/usr/bin/python3
"""Drives python3-dbusmock's NetworkManager template for the dial-up tests.

    nm_mock.py add-device                 an Ethernet device (the mock hangs up through devices)
    nm_mock.py add-profile ID TYPE        a connection profile (prints its path)
    nm_mock.py global-state N             NetworkManager's State property
    nm_mock.py activation-pending         ActivateConnection leaves the link activating
    nm_mock.py active-state PATH N REASON the active connection at PATH moves to state N
    nm_mock.py device-state N             the mock's device moves to state N
    nm_mock.py vpn-state PATH N           the VPN connection at PATH moves to state N
    nm_mock.py active-paths               the active connections, one a line
    nm_mock.py calls METHOD               how often NetworkManager's METHOD was called
The bus is the one DBUS_SYSTEM_BUS_ADDRESS names.
"""
import sys
import uuid

import dbus

NM = 'org.freedesktop.NetworkManager'
NM_PATH = '/org/freedesktop/NetworkManager'
MOCK = 'org.freedesktop.DBus.Mock'
ACTIVE = 'org.freedesktop.NetworkManager.Connection.Active'
DBUS_MOCK = 'org.freedesktop.DBus.Mock'
DEVICE = '/org/freedesktop/NetworkManager/Devices/mock_Ethernet1'


def main(argv):
    bus = dbus.SystemBus()
    manager = bus.get_object(NM, NM_PATH)
    command = argv[1]
    if command == 'add-profile':
        settings = dbus.Dictionary({
            'connection': dbus.Dictionary({
                'id': argv[2], 'type': argv[3], 'uuid': str(uuid.uuid4()),
                'autoconnect': False}, signature='sv')}, signature='sa{sv}')
        settings_obj = bus.get_object(NM, NM_PATH + '/Settings')
        print(settings_obj.AddConnection(settings, dbus_interface=NM + '.Settings'))
    elif command == 'add-device':
        manager.AddEthernetDevice('mock_Ethernet1', 'eth0', dbus.UInt32(30), dbus_interface=MOCK)
    elif command == 'global-state':
        manager.SetGlobalConnectionState(dbus.UInt32(int(argv[2])), dbus_interface=MOCK)
    elif command == 'activation-pending':
        manager.AddMethod(NM, 'ActivateConnection', 'ooo', 'o',
                          'ret = self.AddActiveConnection(["' + DEVICE + '"], args[0], "/", '
                          '"pending%d" % __import__("time").monotonic_ns(), 1)',
                          dbus_interface=DBUS_MOCK)
    elif command == 'active-state':
        path, state, reason = argv[2], dbus.UInt32(int(argv[3])), dbus.UInt32(int(argv[4]))
        active = bus.get_object(NM, path)
        active.Set(ACTIVE, 'State', state, dbus_interface='org.freedesktop.DBus.Properties')
        active.EmitSignal(ACTIVE, 'StateChanged', 'uu', [state, reason], dbus_interface=DBUS_MOCK)
    elif command == 'device-state':
        device = bus.get_object(NM, DEVICE)
        device.EmitSignal(NM + '.Device', 'StateChanged', 'uuu',
                          [dbus.UInt32(int(argv[2])), dbus.UInt32(0), dbus.UInt32(0)], dbus_interface=DBUS_MOCK)
    elif command == 'vpn-state':
        active = bus.get_object(NM, argv[2])
        active.EmitSignal(NM + '.VPN.Connection', 'VpnStateChanged', 'uu',
                          [dbus.UInt32(int(argv[3])), dbus.UInt32(0)], dbus_interface=DBUS_MOCK)
    elif command == 'active-paths':
        for path in manager.Get(NM, 'ActiveConnections', dbus_interface='org.freedesktop.DBus.Properties'):
            print(path)
    elif command == 'calls':
        print(len(manager.GetMethodCalls(argv[2], dbus_interface=DBUS_MOCK)))
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    main(sys.argv)
