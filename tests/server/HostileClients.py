#!/usr/bin/env python3
"""Hostile clients against a media server, beside one ordinary client.

Attacks (each connection bound to one of the given source addresses):
  slowheads  every connection trickles its request head one byte a second and
             is opened again as soon as the server drops it;
  stalled    every connection asks for a media stream, reads 64 KB and then
             reads nothing more (one refused before its 64 KB tries again);
  trickle    every connection asks for a media stream and reads 100 bytes (or
             as told) every 2 s or as told (small segments, a receive buffer of
             the read's size, so that each read lets a few more bytes through),
             and asks again when dropped.
The ordinary client browses and streams once per interval and times each
answer; with --player-rate a player beside it streams a range from the
client's address at that rate, to end by the attack's end, and says whether
it came whole; with --newcomers the attack's addresses in turn send that many
Browse requests a second beside their connections, each timed. "load" sends a number of Browse and media range requests, up to a
number at once, from the given addresses. "pause" plays a stream with one long
pause and says whether it ended whole. "abandon" reads 64 KB of a stream and
then nothing, holding the connection for the given seconds. "oneaddress" holds
--per-source stalled readers from the first source address, then times
Browse requests from that same address. Prints one JSON object (a trickle's
most_held: its connections that had data at once, a dropped one counted until
its reader has read what its kernel still got). Every loop ends at its
deadline.
"""
import argparse
import json
import multiprocessing
import queue
import socket
import threading
import time
import urllib.parse

SOAP = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        '<u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1"><ObjectID>0</ObjectID>'
        '<BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex>'
        '<RequestedCount>10</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>')


def sources_of(text):
    """"10.254.1.100-119" or "a,b,c" as a list of addresses."""
    out = []
    for part in text.split(','):
        if '-' in part:
            head, last = part.rsplit('.', 1)[0], part.rsplit('.', 1)[1]
            first, end = last.split('-')
            out += ['%s.%d' % (head, n) for n in range(int(first), int(end) + 1)]
        elif part:
            out.append(part)
    return out


def connect(url, source, timeout, rcvbuf=0):
    parts = urllib.parse.urlsplit(url)
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect((parts.hostname, parts.port or 80))
    return s, parts


def request_head(method, parts, extra=''):
    target = parts.path + ('?' + parts.query if parts.query else '')
    return ('%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: hostile-test/1.0\r\n%s' %
            (method, target or '/', parts.netloc, extra))


def slow_head(url, source, deadline, stats):
    while time.monotonic() < deadline:
        try:
            s, parts = connect(url, source, 2)
        except OSError:
            time.sleep(0.2)
            continue
        stats['opened'] += 1
        text = request_head('GET', parts) + 'X-Slow: ' + 'a' * 100000
        try:
            for ch in text:
                if time.monotonic() >= deadline:
                    break
                s.sendall(ch.encode())
                s.settimeout(1.0)
                try:
                    if s.recv(4096) == b'':
                        break
                except socket.timeout:
                    pass
        except OSError:
            pass
        s.close()
        time.sleep(0.05)


def read_up_to(s, size):
    """Reads until `size` bytes or the end of the answer; how many came."""
    got = 0
    while got < size:
        data = s.recv(size - got)
        if not data:
            break
        got += len(data)
    return got


def stalled_reader(url, source, deadline, stats, held, holding):
    while time.monotonic() < deadline:
        try:
            s, parts = connect(url, source, 5, rcvbuf=4096)
            s.sendall(request_head('GET', parts, 'Connection: close\r\n\r\n').encode())
            got = read_up_to(s, 65536)
        except OSError:
            got = 0
            s = None
        if got >= 65536:
            stats['stalled'] += 1
            with holding.get_lock():
                holding.value += 1
            held.append(s)  # kept open, never read again, until the end
            return
        if s:
            s.close()
        stats['refused'] += 1
        time.sleep(0.5)


def trickle_reader(url, source, deadline, stats, lock, holding, every, size):
    while time.monotonic() < deadline:
        s = None
        held = False
        try:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 88)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, size)
            s.settimeout(10)
            s.bind((source, 0))
            parts = urllib.parse.urlsplit(url)
            s.connect((parts.hostname, parts.port or 80))
            with lock:
                stats['opened'] += 1
            s.sendall(request_head('GET', parts, 'Connection: close\r\n\r\n').encode())
            while time.monotonic() < deadline:
                if not s.recv(size):
                    break
                if not held:
                    held = True
                    with lock:
                        stats['holding'] += 1
                        stats['most_held'] = max(stats['most_held'], stats['holding'])
                    with holding.get_lock():
                        holding.value += 1
                time.sleep(every)
        except OSError:
            pass
        if held:
            with lock:
                stats['holding'] -= 1
                if time.monotonic() < deadline:
                    stats['dropped'] += 1
            with holding.get_lock():
                holding.value -= 1
        if s:
            s.close()
        time.sleep(0.5)


def timed(function):
    start = time.monotonic()
    try:
        ok = function()
    except OSError:
        ok = False
    return ok, time.monotonic() - start


def browse(control_url, source):
    s, parts = connect(control_url, source, 10)
    body = SOAP.encode()
    s.sendall((request_head('POST', parts, 'Content-Type: text/xml; charset="utf-8"\r\n'
                            'SOAPACTION: "urn:schemas-upnp-org:service:ContentDirectory:1#Browse"\r\n'
                            'Content-Length: %d\r\nConnection: close\r\n\r\n' % len(body))).encode() + body)
    data = b''
    while True:
        piece = s.recv(65536)
        if not piece:
            break
        data += piece
    s.close()
    return data.startswith(b'HTTP/1.1 200') and b'NumberReturned' in data


def stream_start(media_url, source, want=262144):
    s, parts = connect(media_url, source, 10)
    s.sendall(request_head('GET', parts, 'Connection: close\r\n\r\n').encode())
    data = b''
    while len(data) < want:
        piece = s.recv(65536)
        if not piece:
            break
        data += piece
    s.close()
    return data.startswith(b'HTTP/1.1 200') and len(data) >= want


def range_start(media_url, source):
    s, parts = connect(media_url, source, 10)
    s.sendall(request_head('GET', parts, 'Range: bytes=0-4095\r\nConnection: close\r\n\r\n').encode())
    data = b''
    while True:
        piece = s.recv(65536)
        if not piece:
            break
        data += piece
    s.close()
    return data.startswith(b'HTTP/1.1 206')


def player(media_url, source, rate, until, result):
    """Streams a range of what `rate` fills by `until`, read at that rate."""
    length = max(int(rate * (until - time.monotonic())), rate)
    started = time.monotonic()
    got = 0
    try:
        s, parts = connect(media_url, source, 10, rcvbuf=65536)
        s.sendall(request_head('GET', parts, 'Range: bytes=0-%d\r\nConnection: close\r\n\r\n' % (length - 1)).encode())
        data = b''
        while b'\r\n\r\n' not in data and len(data) < 65536:
            piece = s.recv(4096)
            if not piece:
                break
            data += piece
        head, _, body = data.partition(b'\r\n\r\n')
        got = len(body)
        ok = head.startswith(b'HTTP/1.1 206')
        tick = 0.1
        while ok and got < length and time.monotonic() < until + 30:
            due = started + got / rate
            if time.monotonic() < due:
                time.sleep(min(tick, due - time.monotonic()))
                continue
            piece = s.recv(min(65536, length - got))
            if not piece:
                break
            got += len(piece)
        s.close()
    except OSError:
        pass
    result.update(player_length=length, player_received=got, player_whole=got == length,
                  player_seconds=round(time.monotonic() - started, 1))


def newcomers(args, deadline, answers):
    """Browse requests from the attack's addresses in turn, args.newcomers a second."""
    sources = sources_of(args.sources)
    first = time.monotonic()
    n = 0
    while time.monotonic() < deadline:
        due = first + n / args.newcomers
        if time.monotonic() < due:
            time.sleep(due - time.monotonic())
            continue
        answers.append(timed(lambda: browse(args.control, sources[n % len(sources)])))
        n += 1


def load(args):
    """args.requests requests, args.at_once at a time, until the deadline."""
    deadline = time.monotonic() + args.seconds
    sources = sources_of(args.sources) or [args.client]
    lock = threading.Lock()
    stats = {'requests': 0, 'answered': 0, 'failed': 0}

    def worker(index):
        source = sources[index % len(sources)]
        while time.monotonic() < deadline:
            with lock:
                if stats['requests'] >= args.requests:
                    return
                stats['requests'] += 1
                n = stats['requests']
            try:
                ok = browse(args.control, source) if n % 2 else range_start(args.media, source)
            except OSError:
                ok = False
            with lock:
                stats['answered' if ok else 'failed'] += 1

    threads = [threading.Thread(target=worker, args=(i,), daemon=True) for i in range(args.at_once)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(max(0.0, deadline + 15 - time.monotonic()))
    return stats


def control(args, deadline):
    """(kind, ok, seconds, seconds into the run) of each answer."""
    answers = []
    first = time.monotonic()
    while time.monotonic() < deadline:
        started = time.monotonic()
        answers.append(('browse',) + timed(lambda: browse(args.control, args.client)) + (started - first,))
        at = time.monotonic()
        answers.append(('stream',) + timed(lambda: stream_start(args.media, args.client)) + (at - first,))
        time.sleep(max(0.0, args.interval - (time.monotonic() - started)))
    return answers


def attackers(args, deadline, results, holding):
    """The attack's threads, in a process of their own (so that the ordinary
    client's timings are not those of a busy interpreter); puts its figures."""
    stats = {'opened': 0, 'stalled': 0, 'refused': 0, 'holding': 0, 'most_held': 0, 'dropped': 0}
    held = []
    threads = []
    lock = threading.Lock()
    sources = sources_of(args.sources)
    total = args.total or args.per_source * len(sources)
    for index in range(total):
        source = sources[index * len(sources) // total]  # the sources in turn, each its share
        if args.kind == 'slowheads':
            target, extra = slow_head, ()
        elif args.kind == 'trickle':
            target, extra = trickle_reader, (lock, holding, args.trickle_every, args.trickle_bytes)
        else:
            target, extra = stalled_reader, (held, holding)
        thread = threading.Thread(target=target, args=(args.media, source, deadline, stats) + extra, daemon=True)
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join(max(0.0, deadline + 5 - time.monotonic()))
    for s in held:
        s.close()
    results.put(stats)


def attack(args):
    deadline = time.monotonic() + args.seconds
    results = multiprocessing.Queue()
    holding = multiprocessing.Value('i', 0)
    worker = multiprocessing.Process(target=attackers, args=(args, deadline, results, holding))
    worker.start()
    time.sleep(args.settle)
    # Stalled and trickling readers: the ordinary client starts once they hold what they got.
    while args.kind in ('stalled', 'trickle') and time.monotonic() < deadline - 2:
        before = holding.value
        time.sleep(1)
        if holding.value == before:
            break
    played = {}
    listener = None
    if args.player_rate:
        listener = threading.Thread(target=player, args=(args.media, args.client, args.player_rate, deadline - 1, played),
                                    daemon=True)
        listener.start()
    asked = []
    asking = None
    if args.newcomers:
        asking = threading.Thread(target=newcomers, args=(args, deadline, asked), daemon=True)
        asking.start()
    answers = control(args, deadline)
    if listener:
        listener.join(max(0.0, deadline + 30 - time.monotonic()))
    if asking:
        asking.join(max(0.0, deadline + 15 - time.monotonic()))
        played.update(newcomer_requests=len(asked), newcomer_failed=len([a for a in asked if not a[0]]),
                      newcomer_worst_ms=round(1000 * max((a[1] for a in asked), default=0)))
    try:
        stats = results.get(timeout=max(0.0, deadline + 15 - time.monotonic()))
    except queue.Empty:
        stats = {}
    worker.join(5)
    if worker.is_alive():
        worker.kill()
    failed = [a for a in answers if not a[1]]
    slowest = sorted(answers, key=lambda a: -a[2])[:3]
    browses = [a[2] for a in answers if a[0] == 'browse']
    return dict(stats, **played, requests=len(answers), failed=len(failed),
                worst_ms=round(1000 * max((a[2] for a in answers), default=0)),
                worst_browse_ms=round(1000 * max(browses, default=0)),
                slowest=['%s %.0f ms' % (a[0], a[2] * 1000) for a in slowest],
                failures=['%s %.0f ms at %.1f s' % (a[0], a[2] * 1000, a[3]) for a in failed][:10])


def abandon(args):
    """Reads 64 KB of a stream, then nothing; holds the connection."""
    s, parts = connect(args.media, args.client, 10, rcvbuf=4096)
    s.sendall(request_head('GET', parts, 'Connection: close\r\n\r\n').encode())
    got = read_up_to(s, 65536)
    time.sleep(args.seconds)
    s.close()
    return {'received': got}


def one_address(args):
    """--per-source stalled readers from one address, then its own Browse
    requests, timed, while the readers stay open."""
    source = sources_of(args.sources)[0]
    deadline = time.monotonic() + args.seconds
    stats = {'opened': 0, 'stalled': 0, 'refused': 0}
    held = []
    holding = multiprocessing.Value('i', 0)
    threads = [threading.Thread(target=stalled_reader, args=(args.media, source, deadline, stats, held, holding),
                                daemon=True) for _ in range(args.per_source)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(max(0.0, deadline - time.monotonic()))
    time.sleep(args.settle)  # every reader stalled for longer than the server's stall time
    answers = []
    while time.monotonic() < deadline and len(answers) < 5:
        answers.append(timed(lambda: browse(args.control, source)))
        time.sleep(0.2)
    for s in held:
        s.close()
    return dict(stats, requests=len(answers), failed=len([a for a in answers if not a[0]]),
                worst_ms=round(1000 * max((a[1] for a in answers), default=0)))


def pause(args):
    s, parts = connect(args.media, args.client, 10, rcvbuf=65536)
    s.sendall(request_head('GET', parts, 'Connection: close\r\n\r\n').encode())
    data = s.recv(65536)
    head_end = data.find(b'\r\n\r\n')
    length = -1
    for line in data[:head_end].split(b'\r\n'):
        if line.lower().startswith(b'content-length:'):
            length = int(line.split(b':')[1])
    got = len(data) - head_end - 4
    time.sleep(args.seconds)
    s.settimeout(30)
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        try:
            piece = s.recv(262144)
        except OSError:
            break
        if not piece:
            break
        got += len(piece)
    s.close()
    return {'length': length, 'received': got, 'whole': got == length}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('kind', choices=['slowheads', 'stalled', 'trickle', 'pause', 'abandon', 'oneaddress', 'load'])
    parser.add_argument('--media', required=True, help='a media URL')
    parser.add_argument('--control', help='the ContentDirectory control URL')
    parser.add_argument('--client', required=True, help='the ordinary client\'s address')
    parser.add_argument('--sources', default='', help='attack addresses: a.b.c.d-e or a list')
    parser.add_argument('--per-source', type=int, default=16)
    parser.add_argument('--total', type=int, default=0,
                        help='attack connections in all, shared by the sources (default: per source times sources)')
    parser.add_argument('--seconds', type=float, default=10, help='attack length, or the pause')
    parser.add_argument('--settle', type=float, default=3,
                        help='attack time before the ordinary client starts (stalled readers: and until they hold)')
    parser.add_argument('--interval', type=float, default=1)
    parser.add_argument('--trickle-every', type=float, default=2, help='trickle: seconds between reads')
    parser.add_argument('--trickle-bytes', type=int, default=100, help='trickle: bytes a read')
    parser.add_argument('--player-rate', type=int, default=0, help='bytes a second of a player beside the client')
    parser.add_argument('--newcomers', type=float, default=0, help='Browse requests a second from the attack addresses')
    parser.add_argument('--requests', type=int, default=1000, help='load: how many requests')
    parser.add_argument('--at-once', type=int, default=16, help='load: how many at a time')
    args = parser.parse_args()
    kinds = {'pause': pause, 'abandon': abandon, 'oneaddress': one_address, 'load': load}
    result = kinds.get(args.kind, attack)(args)
    print(json.dumps(result))


if __name__ == '__main__':
    main()
