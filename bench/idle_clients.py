#!/usr/bin/env python3
"""Idle clients for the idle-cost benchmark (bench/idle_cost.sh).

  idle_clients.py brimsol PASSWORD TCP_PORT UDP_PORT COUNT SECONDS
      COUNT clients log in to brimsol-server (TCP challenge and response,
      UDP login) and stay connected, silent, for SECONDS.
  idle_clients.py rfb PORT COUNT SECONDS
      COUNT viewers connect to an RFB server without a password, take one
      whole frame, then ask for changes only and read whatever arrives for
      SECONDS, as an open viewer of a still screen does.
Prints "ready" once every client is connected and logged in.
"""
import base64
import hashlib
import socket
import struct
import sys
import threading
import time
import zlib


def brimsol_client(password, tcp_port, udp_port):
    connection = socket.create_connection(("127.0.0.1", tcp_port))
    lines = connection.makefile("rb")
    greeting = lines.readline().decode().split()
    token = greeting[2]
    digest = hashlib.md5(password.encode() + base64.b64decode(token)).hexdigest().upper()
    connection.sendall(f"pass {digest}\n".encode())
    reply = lines.readline().decode().strip()
    if reply != "100 connected TCP.":
        raise SystemExit(f"login refused: {reply}")
    datagrams = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    datagrams.settimeout(10)
    text = f'<commands><login token="{token}"/></commands>'.encode()
    datagrams.sendto(struct.pack("<II", len(text), zlib.crc32(text)) + text, ("127.0.0.1", udp_port))
    datagrams.recvfrom(64)
    return connection, datagrams


def read_exactly(connection, size):
    data = bytearray()
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise SystemExit("the server closed the connection")
        data += chunk
    return bytes(data)


def read_update(connection, bytes_per_pixel):
    """Reads one FramebufferUpdate of raw rectangles; returns False for other messages."""
    kind = read_exactly(connection, 1)[0]
    if kind != 0:
        return False
    count = struct.unpack(">xH", read_exactly(connection, 3))[0]
    for _ in range(count):
        _, _, width, height, encoding = struct.unpack(">HHHHi", read_exactly(connection, 12))
        if encoding == 0:
            read_exactly(connection, width * height * bytes_per_pixel)
    return True


def rfb_viewer(port):
    connection = socket.create_connection(("127.0.0.1", port))
    read_exactly(connection, 12)
    connection.sendall(b"RFB 003.008\n")
    types = read_exactly(connection, read_exactly(connection, 1)[0])
    if 1 not in types:
        raise SystemExit("the RFB server asks for a password")
    connection.sendall(b"\x01")
    if struct.unpack(">I", read_exactly(connection, 4))[0] != 0:
        raise SystemExit("RFB security failed")
    connection.sendall(b"\x01")  # shared
    width, height = struct.unpack(">HH", read_exactly(connection, 4))
    pixel_format = read_exactly(connection, 16)
    read_exactly(connection, struct.unpack(">I", read_exactly(connection, 4))[0])
    bytes_per_pixel = pixel_format[0] // 8
    connection.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
    while not read_update(connection, bytes_per_pixel):
        pass

    def keep_viewing():
        try:
            while True:
                connection.sendall(struct.pack(">BBHHHH", 3, 1, 0, 0, width, height))
                while not read_update(connection, bytes_per_pixel):
                    pass
        except (OSError, SystemExit):
            pass

    threading.Thread(target=keep_viewing, daemon=True).start()
    return connection


def main():
    kind = sys.argv[1]
    if kind == "brimsol":
        password, tcp_port, udp_port, count, seconds = sys.argv[2], *map(int, sys.argv[3:7])
        clients = [brimsol_client(password, tcp_port, udp_port) for _ in range(count)]
    else:
        port, count, seconds = map(int, sys.argv[2:5])
        clients = [rfb_viewer(port) for _ in range(count)]
    print("ready", flush=True)
    time.sleep(seconds)
    del clients


if __name__ == "__main__":
    main()
