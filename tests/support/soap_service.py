#!/usr/bin/python3
"""A stand-in for the service's SOAP web service, on loopback, for tests and practice.

It behaves like an ASP.NET .asmx service: it answers POSTs to its endpoint paths, wants a
SOAPAction naming one of its operations (anything else gets a SOAP fault with HTTP 500),
reads only the parameter elements in its namespace, and answers
<XResponse><XResult>...</XResult></XResponse>.

What each operation answers comes from a JSON file, read again on every request:
  {"VersaoAtual": "2.9", "VerificaNumeroSerie": "true", "BuscaNomeCliente": "Ana",
   "delay_ms": {"VerificaNumeroSerie": 2000}, "fail": {"BuscaNomeCliente": "fault"}}
An answer of null is sent as a nil value. A failure is one of: "fault" (SOAP fault, HTTP
500), "http500", "garbage" (not XML), "drop" (the connection is closed unanswered),
"nochild" (a response element with no value), "huge" (a 2 MiB answer); "fail_times":
{"EnviaEmailS9": 2} limits a failure to an operation's first calls. Every request is appended to a log file as
one JSON line: path, SOAPAction, method, parameters (name, value, qualified).

  soap_service.py --port 0 --port-file F --answers A.json --log L.jsonl
"""

import argparse
import json
import os
import socket
import threading
import time

from peer import announce_port, exit_with_parent
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
OPERATIONS = ["VersaoAtual", "VerificaNumeroSerie", "BuscaNomeCliente", "EnviaEmailS9",
              "EnviaEmailNaoCliente"]
DEFAULTS = {"VersaoAtual": "2.9", "VerificaNumeroSerie": "true", "BuscaNomeCliente": "",
            "EnviaEmailS9": "", "EnviaEmailNaoCliente": ""}

opts = None
log_lock = threading.Lock()
calls = {}


def answers():
    merged = dict(DEFAULTS)
    if opts.answers and os.path.exists(opts.answers):
        with open(opts.answers) as f:
            merged.update(json.load(f))
    return merged


def envelope(body):
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<soap:Envelope xmlns:soap="%s" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
            ' xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>%s</soap:Body>'
            '</soap:Envelope>' % (SOAP, body)).encode("utf-8")


def fault(text):
    return envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>%s"
                    "</faultstring><detail /></soap:Fault>" % escape(text))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="text/xml; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path not in opts.path:
            self.send(404, b"<html>Not found</html>", "text/html")
            return
        action = self.headers.get("SOAPAction", "")
        method, params = None, []
        try:
            root = ET.fromstring(body)
            call = root.find("{%s}Body" % SOAP)[0]
            ns, method = call.tag[1:].split("}", 1) if call.tag.startswith("{") else ("", call.tag)
            for child in call:
                qualified = child.tag.startswith("{%s}" % opts.namespace)
                name = child.tag.split("}", 1)[-1]
                params.append({"name": name, "value": child.text or "", "qualified": qualified})
        except Exception as e:  # noqa: BLE001 - any unreadable request gets a fault
            method = None
        record = {"path": self.path, "soapaction": action, "method": method,
                  "content_type": self.headers.get("Content-Type", ""), "parameters": params}
        if opts.log:
            with log_lock, open(opts.log, "a") as f:
                f.write(json.dumps(record) + "\n")

        expected = ['"%s/%s"' % (opts.namespace, op) for op in OPERATIONS]
        if action not in expected:
            self.send(500, fault("Server did not recognize the value of HTTP Header SOAPAction: %s." % action))
            return
        method = action.strip('"').rsplit("/", 1)[1]
        config = answers()
        delay = config.get("delay_ms", {}).get(method, 0)
        if delay:
            time.sleep(delay / 1000.0)
        failure = config.get("fail", {}).get(method)
        with log_lock:
            calls[method] = calls.get(method, 0) + 1
            if calls[method] > config.get("fail_times", {}).get(method, calls[method]):
                failure = None
        if failure == "fault":
            self.send(500, fault("Server was unable to process request."))
        elif failure == "http500":
            self.send(500, b"<html><body>Internal Server Error</body></html>", "text/html")
        elif failure == "garbage":
            self.send(200, b"this is not xml at all <<<")
        elif failure == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif failure == "huge":
            self.send(200, envelope("<%sResponse xmlns=\"%s\"><%sResult>%s</%sResult></%sResponse>"
                                    % (method, opts.namespace, method, "x" * (2 << 20), method, method)))
        elif failure == "nochild":
            self.send(200, envelope('<%sResponse xmlns="%s" />' % (method, opts.namespace)))
        else:
            value = config.get(method)
            if value is None:
                result = '<%sResult xsi:nil="true" />' % method
            else:
                result = "<%sResult>%s</%sResult>" % (method, escape(str(value)), method)
            self.send(200, envelope('<%sResponse xmlns="%s">%s</%sResponse>'
                                    % (method, opts.namespace, result, method)))


def main():
    global opts
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--port-file")
    p.add_argument("--namespace", default="http://velora.example/kivo/ws/VazudideVeroz")
    p.add_argument("--path", action="append",
                   default=[], help="endpoint paths served (default: both of the service's)")
    p.add_argument("--answers")
    p.add_argument("--log")
    opts = p.parse_args()
    exit_with_parent()
    if not opts.path:
        opts.path = ["/kivo/ws/VazudideVeroz.asmx", "/Kivo/ws/VazudideVeroz.asmx"]
    server = ThreadingHTTPServer(("127.0.0.1", opts.port), Handler)
    server.daemon_threads = True
    if opts.port_file:
        announce_port(opts.port_file, server.server_address[1])
    else:
        print("SOAP stand-in on http://127.0.0.1:%d%s" % (server.server_address[1], opts.path[0]),
              flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
