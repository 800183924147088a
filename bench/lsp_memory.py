#!/usr/bin/env python3
"""Measures the language server's memory over many requests.

Starts `muro-host --lsp --rules RULES`, opens a 100-line document, and sends
N code-action requests (10,000 by default) on one line after another, the
document changed every tenth request, each answer read before the next
request; then prints the server's resident size after 100, 1,000, 5,000
and N requests, which stays flat when nothing is kept from one request to
the next but the bounded cache.

Usage: bench/lsp_memory.py MURO_HOST RULES [N]
"""
import json, subprocess, sys, os
host = sys.argv[1]; rules = sys.argv[2]; n = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
p = subprocess.Popen([host, '--lsp', '--rules', rules], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
def send(msg):
    body = json.dumps(msg).encode()
    p.stdin.write(b'Content-Length: %d\r\n\r\n' % len(body) + body); p.stdin.flush()
def read():
    length = 0
    while True:
        line = p.stdout.readline()
        if line in (b'\r\n', b''): break
        if line.lower().startswith(b'content-length:'): length = int(line.split(b':')[1])
    return json.loads(p.stdout.read(length))
def answer(id):
    while True:
        m = read()
        if m.get('id') == id: return m
def rss():
    for l in open(f'/proc/{p.pid}/status'):
        if l.startswith('VmRSS'): return int(l.split()[1])
send({'jsonrpc': '2.0', 'id': 0, 'method': 'initialize', 'params': {'capabilities': {}}}); answer(0)
send({'jsonrpc': '2.0', 'method': 'initialized', 'params': {}})
text = ''.join(f'{i * 10},{i % 1000:03d} cm\n' if i % 5 else '見出し\n' for i in range(100))
uri = 'file:///m.txt'; version = 1
send({'jsonrpc': '2.0', 'method': 'textDocument/didOpen', 'params': {'textDocument': {'uri': uri, 'languageId': 'text', 'version': 1, 'text': text}}})
samples = {}
for i in range(1, n + 1):
    if i % 10 == 0:
        version += 1; text = text.replace('0 cm', '1 cm', 1) if version % 2 else text.replace('1 cm', '0 cm', 1)
        send({'jsonrpc': '2.0', 'method': 'textDocument/didChange', 'params': {'textDocument': {'uri': uri, 'version': version}, 'contentChanges': [{'text': text}]}})
    line = i % 100
    send({'jsonrpc': '2.0', 'id': i, 'method': 'textDocument/codeAction', 'params': {'textDocument': {'uri': uri}, 'range': {'start': {'line': line, 'character': 0}, 'end': {'line': line, 'character': 0}}, 'context': {'diagnostics': []}}})
    answer(i)
    if i in (100, 1000, 5000, n): samples[i] = rss()
send({'jsonrpc': '2.0', 'id': n + 1, 'method': 'shutdown'}); answer(n + 1)
send({'jsonrpc': '2.0', 'method': 'exit'}); p.wait()
print('VmRSS KiB after requests:', samples, 'exit', p.returncode)
