#!/usr/bin/python3
# A scripted speech service for the lifecycle and engine tests: copied into a test
# folder as the installed service program, it reads its script from copione.json
# beside itself, records each launch (arguments and environment) in lanci.jsonl and
# each request in richieste.jsonl, and speaks the service protocol with the token.
import json
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

QUI = os.path.dirname(os.path.abspath(__file__))


def leggi(nome, altrimenti):
    try:
        with open(os.path.join(QUI, nome)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return altrimenti


def aggiungi(nome, voce):
    with open(os.path.join(QUI, nome), "a") as f:
        f.write(json.dumps(voce) + "\n")


copione = leggi("copione.json", {})
if not isinstance(copione, dict):
    copione = {}
# The app hands down its listening local socket as the descriptor named by --ascolto.
ascolto = socket.socket(fileno=int(sys.argv[sys.argv.index("--ascolto") + 1]))
aggiungi("lanci.jsonl", {"argv": sys.argv[1:], "env": dict(os.environ), "pid": os.getpid(),
                         "famiglia": ascolto.family.name, "presa": ascolto.getsockname()})
with open(os.path.join(QUI, "lanci.jsonl")) as f:
    lancio = sum(1 for _ in f)
sys.stderr.write("avvio %d\nsecondo rigo\n" % lancio)
sys.stderr.flush()

if lancio <= copione.get("occupata", 0):
    sys.exit(98)
if "esci" in copione:
    sys.exit(copione["esci"])

token = os.environ.get("VELANTO_VOCE_TOKEN", "")


def testo_o_fuga(risposta):
    """The answer with its text turned, when the script says "fuga", into a runaway:
    "prima" then "unita" written again and again, the whole body `byte` long at
    most (the client's largest answer)."""
    fuga = copione.get("fuga")
    if not fuga:
        return json.dumps(risposta)
    vuota = len(json.dumps(dict(risposta, testo=fuga["prima"])).encode())
    volte = max(0, (fuga["byte"] - vuota) // len(fuga["unita"].encode()))
    return json.dumps(dict(risposta, testo=fuga["prima"] + fuga["unita"] * volte))


salute = copione.get("salute", "ok")
sessioni = {}
blocco = threading.Lock()


class Gestore(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def rispondi(self, stato, corpo, tipo="application/json"):
        dati = corpo.encode() if isinstance(corpo, str) else corpo
        self.send_response(stato)
        self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(len(dati)))
        self.end_headers()
        self.wfile.write(dati)
        self.wfile.flush()
        aggiungi("risposte.jsonl", {"percorso": urlsplit(self.path).path, "stato": stato, "byte": len(dati)})

    def gestisci(self):
        n = int(self.headers.get("Content-Length") or 0)
        corpo = self.rfile.read(n) if n else b""
        parti = urlsplit(self.path)
        query = parse_qs(parti.query)
        aggiungi("richieste.jsonl", {
            "metodo": self.command, "percorso": parti.path, "query": parti.query, "byte": len(corpo),
            "tipo": self.headers.get("Content-Type"), "lingua": self.headers.get("X-Lingua"),
            "prompt": self.headers.get("X-Prompt"), "corpo": corpo.decode("latin-1") if parti.path == "/sessione/inizia" else None})
        if self.headers.get("X-Velanto") != token:
            return self.rispondi(401, json.dumps({"errore": "token mancante o sbagliato"}))
        if parti.path == "/salute":
            if salute == "muto":
                time.sleep(60)
                return
            if salute == "html":
                return self.rispondi(200, "<html><body>Benvenuto</body></html>", "text/html")
            return self.rispondi(200, json.dumps({"pronto": True, "motore": "mlx", "modello": "finto", "rss_mb": 12.5}))
        if parti.path == "/trascrivi":
            return self.rispondi(200, testo_o_fuga({"testo": "%d campioni" % (len(corpo) // 2), "secondi": 0.1, "note": ["finto"]}))
        if parti.path == "/sessione/inizia":
            with blocco:
                sid = "s%d" % (len(sessioni) + 1)
                sessioni[sid] = 0
            return self.rispondi(200, json.dumps({"sessione": sid}))
        sid = query.get("id", [""])[0]
        if parti.path == "/sessione/pezzo":
            if copione.get("crollo_al_pezzo"):
                os._exit(1)
            with blocco:
                sessioni[sid] = sessioni.get(sid, 0) + len(corpo) // 2
            return self.rispondi(200, "{}")
        if parti.path == "/sessione/fine":
            if "errore_fine" in copione:
                return self.rispondi(copione["errore_fine"], json.dumps({"errore": "finto"}))
            with blocco:
                totale = sessioni.pop(sid, 0) + len(corpo) // 2
            return self.rispondi(200, testo_o_fuga({"testo": "%d campioni" % totale, "tratti": 2, "tratti_prima_del_rilascio": 1,
                                                    "gia_pronti_al_rilascio": 1, "attesa_s": 0.25, "coda_s": 1.5, "note": ["finto"]}))
        if parti.path == "/sessione/annulla":
            with blocco:
                sessioni.pop(sid, None)
            return self.rispondi(200, "{}")
        return self.rispondi(404, json.dumps({"errore": "sconosciuto"}))

    do_GET = gestisci
    do_POST = gestisci


server = ThreadingHTTPServer(("127.0.0.1", 0), Gestore, bind_and_activate=False)
server.socket.close()
server.socket = ascolto
server.daemon_threads = True
server.serve_forever()
