"""A loopback DNS stand-in that answers every question late: A records of
the bench host with 127.0.0.1, anything else with no answer. Run inside a
private network namespace whose resolv.conf names 127.0.0.1."""
import socket
import struct
import threading
import time


def _question(packet):
    i, labels = 12, []
    while packet[i]:
        n = packet[i]
        labels.append(packet[i + 1:i + 1 + n].decode("ascii", "replace"))
        i += 1 + n
    qtype, _ = struct.unpack("!HH", packet[i + 1:i + 5])
    return ".".join(labels).lower(), qtype, packet[12:i + 5]


class SlowDns:
    def __init__(self, names, delay_s, port=53):
        self.names = {n.lower() for n in names}
        self.delay_s = delay_s
        self.queries = []
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            packet, peer = self.sock.recvfrom(512)
            threading.Thread(target=self._answer, args=(packet, peer), daemon=True).start()

    def _answer(self, packet, peer):
        try:
            name, qtype, question = _question(packet)
        except (IndexError, struct.error):
            return
        self.queries.append((time.monotonic_ns(), name, qtype))
        time.sleep(self.delay_s)
        known = name in self.names
        answers = b""
        if known and qtype == 1:
            answers = b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
        rcode = 0 if known else 3  # NXDOMAIN for names that are not ours
        flags = 0x8180 | rcode
        header = packet[:2] + struct.pack("!HHHHH", flags, 1, 1 if answers else 0, 0, 0)
        self.sock.sendto(header + question + answers, peer)
