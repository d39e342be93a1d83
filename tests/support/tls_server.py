#!/usr/bin/env python3
"""A loopback HTTPS server for tests, with a certificate authority made for it at start.

It makes, with the openssl command, a test certificate authority and a certificate for 127.0.0.1
and localhost signed by it, then serves one body to every GET over TLS on 127.0.0.1. When it
listens it prints one line: the port and the authority's certificate file (PEM; the same in DER
beside it, ca.der). It ends when its standard input closes (with --parent: when that process has
ended), or on SIGTERM, and removes its folder.

  tls_server.py [--body FILE] [--revocation none|unreachable|revoked] [--parent PID]

--revocation names, in the server's certificate, where its authority's revocation list is: none
(no such address, as most test certificates), unreachable (an address on 127.0.0.1 where nothing
answers, as a revocation server a network blocks), or revoked (served by this script over plain
HTTP on another port, and listing the server's certificate as revoked).
"""
import argparse
import http.server
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

DEFAULT_BODY = b'<html><body>Quillmarsh over TLS</body></html>'


def openssl(folder, *args):
    subprocess.run(('openssl',) + args, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def closed_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def make_certificates(folder, crl_url, revoke):
    """ca.pem/ca.der, server.pem/server.key, and with `revoke` ca.crl listing the server's certificate."""
    with open(os.path.join(folder, 'ca.cnf'), 'w') as f:
        f.write('[ca]\ndefault_ca = test\n[test]\ndir = .\ndatabase = index.txt\nserial = serial\n'
                'crlnumber = crlnumber\ndefault_md = sha256\ndefault_crl_days = 30\n'
                '[req]\ndistinguished_name = dn\n[dn]\n'
                '[ca_ext]\nbasicConstraints = critical, CA:true\nkeyUsage = critical, keyCertSign, cRLSign\n'
                'subjectKeyIdentifier = hash\n'
                '[server_ext]\nbasicConstraints = CA:false\nkeyUsage = critical, digitalSignature, keyEncipherment\n'
                'extendedKeyUsage = serverAuth\nsubjectAltName = IP:127.0.0.1, DNS:localhost\n'
                'authorityKeyIdentifier = keyid\n'
                + ('crlDistributionPoints = URI:%s\n' % crl_url if crl_url else ''))
    open(os.path.join(folder, 'index.txt'), 'w').close()
    with open(os.path.join(folder, 'crlnumber'), 'w') as f:
        f.write('01\n')
    openssl(folder, 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem',
            '-days', '2', '-subj', '/CN=Quillmarsh Test CA', '-config', 'ca.cnf', '-extensions', 'ca_ext')
    openssl(folder, 'x509', '-in', 'ca.pem', '-outform', 'DER', '-out', 'ca.der')
    openssl(folder, 'req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'server.key', '-out', 'server.csr',
            '-subj', '/CN=127.0.0.1', '-config', 'ca.cnf')
    openssl(folder, 'x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
            '-out', 'server.pem', '-days', '2', '-extfile', 'ca.cnf', '-extensions', 'server_ext')
    if revoke:
        openssl(folder, 'ca', '-config', 'ca.cnf', '-keyfile', 'ca.key', '-cert', 'ca.pem', '-revoke', 'server.pem')
        openssl(folder, 'ca', '-config', 'ca.cnf', '-keyfile', 'ca.key', '-cert', 'ca.pem', '-gencrl',
                '-out', 'ca.crl.pem')
        openssl(folder, 'crl', '-in', 'ca.crl.pem', '-outform', 'DER', '-out', 'ca.crl')


def parent_runs(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()


def handler(body, content_type):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header('Content-Type', content_type)
            self.send_header('Content-Length', str(len(body)))
            self.send_header('Connection', 'close')
            self.end_headers()
            self.wfile.write(body)

        # A POST (a message to a robot) is read, then answered as a GET.
        def do_POST(self):
            self.rfile.read(int(self.headers.get('Content-Length', '0')))
            self.do_GET()

        def log_message(self, *args):
            pass
    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--body')
    parser.add_argument('--revocation', choices=('none', 'unreachable', 'revoked'), default='none')
    parser.add_argument('--parent', type=int)
    options = parser.parse_args()
    body = DEFAULT_BODY
    if options.body:
        with open(options.body, 'rb') as f:
            body = f.read()

    folder = tempfile.mkdtemp(prefix='quillmarsh-tls-')
    try:
        crl_server = None
        crl_url = None
        if options.revocation == 'unreachable':
            crl_url = 'http://127.0.0.1:%d/ca.crl' % closed_port()
        elif options.revocation == 'revoked':
            crl_server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), None)
            crl_url = 'http://127.0.0.1:%d/ca.crl' % crl_server.server_address[1]
        make_certificates(folder, crl_url, options.revocation == 'revoked')
        if crl_server:
            with open(os.path.join(folder, 'ca.crl'), 'rb') as f:
                crl_server.RequestHandlerClass = handler(f.read(), 'application/pkix-crl')
            serve(crl_server)

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, 'server.pem'), os.path.join(folder, 'server.key'))
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler(body, 'text/html'))
        server.socket = context.wrap_socket(server.socket, server_side=True)
        serve(server)
        print(server.server_address[1], os.path.join(folder, 'ca.pem'), flush=True)
        if options.parent:
            while parent_runs(options.parent):
                time.sleep(0.2)
        else:
            sys.stdin.read()  # until the test closes it
    except subprocess.CalledProcessError as e:
        sys.stderr.write('tls_server.py: %s: %s' % (' '.join(e.cmd), e.stderr.decode(errors='replace')))
        sys.exit(1)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    import signal
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    main()
