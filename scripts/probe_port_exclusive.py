#!/usr/bin/env python3
"""What another program gets while a QSerialPort, opened the way the panel opens its port, holds a
pseudo-terminal: python3 os.open, cat and a second QSerialPort, each as root and as "nobody".

Run as root:  python3 scripts/probe_port_exclusive.py build/tests/diag/port_reason_line_tests
"""
import os, pty, subprocess, sys, errno
holder_exe = sys.argv[1]
m, s = pty.openpty(); name = os.ttyname(s); os.close(s)
os.chmod(name, 0o666)
h = subprocess.Popen([holder_exe, '--hold-port', name, 'holder'], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
print('holder:', h.stdout.readline().decode().strip(), 'pid', h.pid, 'on', name)
print('lock files:', [f for f in os.listdir('/run/lock') if f.startswith('LCK..')])
def drop():
    os.setgroups([]); os.setgid(65534); os.setuid(65534)
for who, pre in (('root', None), ('nobody', drop)):
    rd, wr = os.pipe()
    pid = os.fork()
    if pid == 0:
        if pre: pre()
        try:
            fd = os.open(name, os.O_RDWR | os.O_NOCTTY); msg = 'opened'
        except OSError as e:
            msg = 'OSError ' + str(e)
        os.write(wr, msg.encode()); os._exit(0)
    os.close(wr); os.waitpid(pid, 0)
    print(f'{who}: python3 os.open O_RDWR ->', os.read(rd, 500).decode()); os.close(rd)
    r = subprocess.run(['timeout', '1', 'cat', name], preexec_fn=pre, capture_output=True, text=True)
    print(f'{who}: timeout 1 cat ->', 'exit', r.returncode, r.stderr.strip())
    r = subprocess.run([holder_exe, '--hold-port', name, 'second'], preexec_fn=pre, capture_output=True, text=True, input='')
    print(f'{who}: second QSerialPort ->', 'exit', r.returncode, r.stdout.strip())
h.stdin.close(); h.wait()
print('holder exit', h.returncode)
