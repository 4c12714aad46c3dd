#!/usr/bin/python3
"""Drives python3-dbusmock's NetworkManager template for the dial-up tests.

    nm_mock.py add-device                 an Ethernet device (the mock hangs up through devices)
    nm_mock.py add-profile ID TYPE [SETTING [STORED]]
                                          a connection profile (prints its path); with
                                          SETTING its activation needs that setting's
                                          secrets: NetworkManager's own STORED password,
                                          else the registered secret agent's answer
    nm_mock.py global-state N             NetworkManager's State property
    nm_mock.py activation-pending         ActivateConnection leaves the link activating
    nm_mock.py active-state PATH N REASON the active connection at PATH moves to state N
    nm_mock.py device-state N             the mock's device moves to state N
    nm_mock.py vpn-state PATH N           the VPN connection at PATH moves to state N
    nm_mock.py active-paths               the active connections, one a line
    nm_mock.py calls METHOD               how often NetworkManager's METHOD was called
    nm_mock.py secret-agents [DELAY-MS]   an AgentManager, and activations that ask for secrets
                                          (DELAY-MS after they were accepted)
    nm_mock.py agents                     the registered agents: "BUS-NAME IDENTIFIER", one a line
    nm_mock.py secret-requests            what the agents were asked and answered, one JSON a line
    nm_mock.py ask-agent PATH SETTING [request-new]
                                          NetworkManager asks the agent for PATH's secrets
                                          (anew: the ones it had were refused)
    nm_mock.py foreign-ask NAME PATH SETTING
                                          another program asks the agent at bus NAME; prints
                                          its answer or error
The bus is the one DBUS_SYSTEM_BUS_ADDRESS names. Loaded as a template into
the running mock (secret-agents), this file's load() adds the AgentManager.
"""
import json
import os
import sys
import uuid

import dbus

NM = 'org.freedesktop.NetworkManager'
NM_PATH = '/org/freedesktop/NetworkManager'
MOCK = 'org.freedesktop.DBus.Mock'
ACTIVE = 'org.freedesktop.NetworkManager.Connection.Active'
DBUS_MOCK = 'org.freedesktop.DBus.Mock'
DEVICE = '/org/freedesktop/NetworkManager/Devices/mock_Ethernet1'
AGENT_MANAGER = NM + '.AgentManager'
AGENT_MANAGER_PATH = NM_PATH + '/AgentManager'
AGENT = NM + '.SecretAgent'
AGENT_PATH = NM_PATH + '/SecretAgent'
# NMActiveConnectionState, NMActiveConnectionStateReason, NMSettingSecretFlags.
ACTIVATING, ACTIVATED, DEACTIVATED = 1, 2, 4
REASON_NONE, REASON_NO_SECRETS = 1, 9
SECRET_FLAG_NONE, SECRET_FLAG_NOT_SAVED = 0, 2
GET_SECRETS_ALLOW_INTERACTION, GET_SECRETS_REQUEST_NEW = 1, 2
# NetworkManager asks its agents some time after the activation was accepted.
DEFAULT_ASK_DELAY_MS = 50


def plain(value):
    """A D-Bus value as JSON can hold it."""
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, int):
        return int(value)
    return str(value)


def answered_password(setting, secrets):
    """The password in an agent's answer for `setting`, or None."""
    group = secrets.get(setting, {})
    if setting == 'vpn':
        return group.get('secrets', {}).get('password')
    return group.get('password')


def load(mock, parameters):
    """Runs inside the mock: the AgentManager and activations that need secrets."""
    import dbusmock  # pylint: disable=import-outside-toplevel
    from gi.repository import GLib  # pylint: disable=import-outside-toplevel

    manager = mock
    manager.agents = []  # (bus name, identifier), in the order registered
    manager.secret_requests = []
    delay = int(parameters.get('delay', DEFAULT_ASK_DELAY_MS))
    mock.AddObject(AGENT_MANAGER_PATH, AGENT_MANAGER, {}, [])
    agent_manager = dbusmock.get_object(AGENT_MANAGER_PATH)

    @dbus.service.method(AGENT_MANAGER, in_signature='s', out_signature='', sender_keyword='sender')
    def register(_self, identifier, sender=None):
        if not identifier or any(c not in '-_.' and not c.isalnum() for c in identifier):
            raise dbus.exceptions.DBusException('bad identifier', name=AGENT_MANAGER + '.InvalidIdentifier')
        manager.agents.append((str(sender), str(identifier)))

    @dbus.service.method(AGENT_MANAGER, in_signature='su', out_signature='', sender_keyword='sender')
    def register_with_capabilities(self, identifier, _capabilities, sender=None):
        register(self, identifier, sender=sender)

    @dbus.service.method(AGENT_MANAGER, in_signature='', out_signature='', sender_keyword='sender')
    def unregister(_self, sender=None):
        if not any(name == sender for name, _ in manager.agents):
            raise dbus.exceptions.DBusException('not registered', name=AGENT_MANAGER + '.NotRegistered')
        manager.agents = [a for a in manager.agents if a[0] != sender]

    for name, method in (('Register', register), ('RegisterWithCapabilities', register_with_capabilities),
                         ('Unregister', unregister)):
        agent_manager.methods.setdefault(AGENT_MANAGER, {})[name] = (
            method._dbus_in_signature, method._dbus_out_signature, '', method)  # pylint: disable=protected-access

    def set_state(path, state, reason):
        active = dbusmock.get_object(path)
        active.Set(ACTIVE, 'State', dbus.UInt32(state))
        active.EmitSignal(ACTIVE, 'StateChanged', 'uu', [dbus.UInt32(state), dbus.UInt32(reason)])

    def ask_agent(profile, setting, active, flags=GET_SECRETS_ALLOW_INTERACTION):
        """NetworkManager's request to the latest agent; `active` moves with its answer."""
        request = {'connection': str(profile), 'setting': setting}
        manager.secret_requests.append(request)
        if not manager.agents:
            request['error'] = 'no agent'
            if active:
                set_state(active, DEACTIVATED, REASON_NO_SECRETS)
            return
        settings = dbusmock.get_object(profile).ConnectionGetSettings(dbusmock.get_object(profile))

        def answered(secrets):
            request['secrets'] = plain(secrets)
            if active:
                up = answered_password(setting, request['secrets'])
                set_state(active, ACTIVATED if up else DEACTIVATED, REASON_NONE if up else REASON_NO_SECRETS)

        def refused(error):
            request['error'] = error.get_dbus_name()
            if active:
                set_state(active, DEACTIVATED, REASON_NO_SECRETS)

        mock.connection.call_async(manager.agents[-1][0], AGENT_PATH, AGENT, 'GetSecrets', 'a{sa{sv}}osasu',
                                   (settings, dbus.ObjectPath(profile), setting, dbus.Array([], signature='s'),
                                    dbus.UInt32(flags)), answered, refused)

    def activate(self, profile, device, specific):
        settings = dbusmock.get_object(profile).settings
        needed = [name for name, group in settings.items() if 'password-flags' in group]
        if not needed:
            return self.activate_connection(self, profile, device, specific)
        setting = needed[0]
        active = self.AddActiveConnection([], profile, '/', 'secrets%d' % len(manager.secret_requests), ACTIVATING)
        group = settings[setting]
        stored = group.get('secrets', {}).get('password')
        if int(group['password-flags']) == SECRET_FLAG_NONE and stored:
            manager.secret_requests.append({'connection': str(profile), 'setting': setting, 'stored': True})
            GLib.timeout_add(delay, set_state, active, ACTIVATED, REASON_NONE)
        else:
            GLib.timeout_add(delay, ask_agent, profile, setting, active)
        return dbus.ObjectPath(active)

    manager.AddMethod(NM, 'ActivateConnection', 'ooo', 'o', activate)
    manager.AddMethod(MOCK, 'SecretRequests', '', 's',
                      lambda self: '\n'.join(json.dumps(r, sort_keys=True) for r in manager.secret_requests))
    manager.AddMethod(MOCK, 'Agents', '', 's', lambda self: '\n'.join(' '.join(a) for a in manager.agents))
    manager.AddMethod(MOCK, 'AskAgent', 'osu', '',
                      lambda self, profile, setting, flags: ask_agent(profile, setting, None, flags))


def main(argv):
    bus = dbus.SystemBus()
    manager = bus.get_object(NM, NM_PATH)
    command = argv[1]
    if command == 'add-profile':
        settings = dbus.Dictionary({
            'connection': dbus.Dictionary({
                'id': argv[2], 'type': argv[3], 'uuid': str(uuid.uuid4()),
                'autoconnect': False}, signature='sv')}, signature='sa{sv}')
        if len(argv) > 4:
            stored = argv[5] if len(argv) > 5 else None
            group = {'password-flags': dbus.UInt32(SECRET_FLAG_NOT_SAVED if stored is None else SECRET_FLAG_NONE)}
            if stored is not None:
                group['secrets'] = dbus.Dictionary({'password': stored}, signature='sv')
            settings[argv[4]] = dbus.Dictionary(group, signature='sv')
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
    elif command == 'secret-agents':
        delay = int(argv[2]) if len(argv) > 2 else DEFAULT_ASK_DELAY_MS
        manager.AddTemplate(os.path.abspath(__file__), dbus.Dictionary({'delay': delay}, signature='sv'),
                            dbus_interface=MOCK)
    elif command == 'agents':
        print(manager.Agents(dbus_interface=MOCK))
    elif command == 'secret-requests':
        print(manager.SecretRequests(dbus_interface=MOCK))
    elif command == 'ask-agent':
        flags = GET_SECRETS_REQUEST_NEW if argv[4:] == ['request-new'] else GET_SECRETS_ALLOW_INTERACTION
        manager.AskAgent(dbus.ObjectPath(argv[2]), argv[3], dbus.UInt32(flags), dbus_interface=MOCK)
    elif command == 'foreign-ask':
        agent = bus.get_object(argv[2], AGENT_PATH)
        try:
            print(json.dumps(plain(agent.GetSecrets(
                dbus.Dictionary({}, signature='sa{sv}'), dbus.ObjectPath(argv[3]), argv[4],
                dbus.Array([], signature='s'), dbus.UInt32(GET_SECRETS_ALLOW_INTERACTION), dbus_interface=AGENT))))
        except dbus.exceptions.DBusException as error:
            print(error.get_dbus_name())
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    main(sys.argv)
