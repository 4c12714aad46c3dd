#!/usr/bin/python3
"""An OAuth 2.0 authorisation server for the tests.

    oauth_server.py DIR HTTPS_PORT INTROSPECT_PORT CERT KEY

Serves, over HTTPS on HTTPS_PORT (the client's side):
  GET  /.well-known/oauth-authorization-server   metadata (RFC 8414)
  GET  /authorize      approves at once for login_hint (or user=) and redirects
                       to redirect_uri with a code; PKCE S256 is required
  POST /token          authorization_code (PKCE checked) and refresh_token grants
  POST /admin/issue    user=U: an access token for U (for token commands)
  POST /admin/expire   every access token so far stops being active
  POST /admin/revoke   every refresh token so far is revoked
  POST /admin/stale    count=N: the next N access tokens of the refresh grant are
                       refused from the start (revoked before their stated expiry)
and over plain HTTP on INTROSPECT_PORT, for the mail server only:
  POST /introspect     RFC 7662: {"active": true, "username": U} or {"active": false}
Writes DIR/oauth.pid; logs to DIR/oauth.log.
"""
import base64
import hashlib
import http.server
import json
import os
import secrets
import ssl
import sys
import threading
import urllib.parse

DIR, HTTPS_PORT, INTROSPECT_PORT, CERT, KEY = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
lock = threading.Lock()
codes = {}      # code -> (client_id, redirect_uri, challenge, user)
access = {}     # token -> user (active ones)
refresh = {}    # token -> (client_id, user)
stale = [0]     # access tokens still to hand out that are refused from the start
log = open(os.path.join(DIR, "oauth.log"), "a", buffering=1)


def new_access(user):
    token = "at-" + secrets.token_urlsafe(24)
    access[token] = user
    return token


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        log.write("%s %s\n" % (self.address_string(), fmt % args))

    def reply(self, status, body, headers=()):
        data = json.dumps(body).encode() if not isinstance(body, bytes) else body
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def form(self):
        length = int(self.headers.get("Content-Length", "0"))
        return {k: v[0] for k, v in urllib.parse.parse_qs(self.rfile.read(length).decode()).items()}


class ClientSide(Handler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        base = "https://127.0.0.1:%d" % HTTPS_PORT
        if url.path == "/.well-known/oauth-authorization-server":
            return self.reply(200, {"issuer": base, "authorization_endpoint": base + "/authorize",
                                    "token_endpoint": base + "/token",
                                    "code_challenge_methods_supported": ["S256"]})
        if url.path == "/authorize":
            if query.get("response_type") != "code" or query.get("code_challenge_method") != "S256" \
                    or not query.get("code_challenge") or not query.get("redirect_uri"):
                return self.reply(400, {"error": "invalid_request"})
            user = query.get("login_hint") or query.get("user") or "alice"
            code = "code-" + secrets.token_urlsafe(16)
            with lock:
                codes[code] = (query.get("client_id"), query["redirect_uri"], query["code_challenge"], user)
            target = query["redirect_uri"] + "?" + urllib.parse.urlencode({"code": code, "state": query.get("state", "")})
            return self.reply(302, b"", [("Location", target)])
        self.reply(404, {"error": "not_found"})

    def do_POST(self):
        form = self.form()
        with lock:
            if self.path == "/token":
                return self.token(form)
            if self.path == "/admin/issue":
                return self.reply(200, {"access_token": new_access(form.get("user", "alice"))})
            if self.path == "/admin/expire":
                access.clear()
                return self.reply(200, {})
            if self.path == "/admin/revoke":
                refresh.clear()
                return self.reply(200, {})
            if self.path == "/admin/stale":
                stale[0] = int(form.get("count", "1"))
                return self.reply(200, {})
        self.reply(404, {"error": "not_found"})

    def token(self, form):
        grant = form.get("grant_type")
        if grant == "authorization_code":
            entry = codes.pop(form.get("code", ""), None)
            verifier = form.get("code_verifier", "")
            challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")
            if not entry or entry[0] != form.get("client_id") or entry[1] != form.get("redirect_uri") \
                    or entry[2] != challenge:
                return self.reply(400, {"error": "invalid_grant", "error_description": "bad code or verifier"})
            user = entry[3]
            token = "rt-" + secrets.token_urlsafe(24)
            refresh[token] = (form.get("client_id"), user)
            return self.reply(200, {"access_token": new_access(user), "token_type": "Bearer", "expires_in": 3600,
                                    "refresh_token": token})
        if grant == "refresh_token":
            entry = refresh.get(form.get("refresh_token", ""))
            if not entry or entry[0] != form.get("client_id"):
                return self.reply(400, {"error": "invalid_grant", "error_description": "refresh token revoked"})
            token = new_access(entry[1])
            if stale[0] > 0:
                stale[0] -= 1
                del access[token]
            return self.reply(200, {"access_token": token, "token_type": "Bearer", "expires_in": 3600})
        self.reply(400, {"error": "unsupported_grant_type"})


class MailServerSide(Handler):
    def do_POST(self):
        form = self.form()
        if self.path != "/introspect":
            return self.reply(404, {"error": "not_found"})
        with lock:
            user = access.get(form.get("token", ""))
        self.reply(200, {"active": True, "username": user} if user else {"active": False})


def serve(server):
    server.serve_forever()


client = http.server.ThreadingHTTPServer(("127.0.0.1", HTTPS_PORT), ClientSide)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
client.socket = context.wrap_socket(client.socket, server_side=True)
introspect = http.server.ThreadingHTTPServer(("127.0.0.1", INTROSPECT_PORT), MailServerSide)
with open(os.path.join(DIR, "oauth.pid.tmp"), "w") as f:
    f.write(str(os.getpid()))
os.rename(os.path.join(DIR, "oauth.pid.tmp"), os.path.join(DIR, "oauth.pid"))
threading.Thread(target=serve, args=(introspect,), daemon=True).start()
serve(client)
