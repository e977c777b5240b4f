/*
 * Turns the argument list and a few environment variables into one checked Opzioni, or throws
 * ErroreOpzioni. The loop takes the arguments first, then the environment fills what they left
 * open, then the paths still empty are built from the folder. Last come the checks that matter
 * only when serving.
 */
#include "Servizi/Voce/Opzioni.hpp"

#include <algorithm>
#include <charconv>

namespace servizi::voce {
namespace {

// from_chars takes no leading blank or plus sign and stops at the first odd character, so "4x"
// leaves p before the end and is refused. A number too large for long comes back in ec. The range
// is checked here so that callers can narrow to int.
long intero(const std::string& nome, const std::string& testo, long minimo, long massimo) {
  long v = 0;
  auto [p, ec] = std::from_chars(testo.data(), testo.data() + testo.size(), v);
  if (ec != std::errc{} || p != testo.data() + testo.size() || v < minimo || v > massimo)
    throw ErroreOpzioni(nome + " vuole un intero tra " + std::to_string(minimo) + " e " + std::to_string(massimo) +
                        ", non «" + testo + "»");
  return v;
}

}  // namespace

int filiPredefiniti(unsigned processori) { return static_cast<int>(std::clamp(processori, 1u, 6u)); }

Opzioni Opzioni::leggi(const std::vector<std::string>& a, const std::string& cartellaEseguibile,
                       const char* (*ambiente)(const char*)) {
  Opzioni o;
  o.cartella = cartellaEseguibile;
  o.calcolo.fili = filiPredefiniti(static_cast<unsigned>(processoriConcessi()));
  bool filiDati = false, fasciDati = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string& k = a[i];
    if (k == "--verifica" || k == "--fili-dal-carico" || k == "--attesa-attiva") {
      if (k == "--verifica") o.verifica = true;
      else if (k == "--fili-dal-carico") o.calcolo.filiDalCarico = true;
      else o.calcolo.attesaAttiva = true;
      continue;
    }
    if (i + 1 >= a.size()) throw ErroreOpzioni("opzione sconosciuta o senza valore: " + k);
    const std::string& v = a[++i];
    if (k == "--porta") o.porta = static_cast<int>(intero(k, v, 1, 65535));
    else if (k == "--ascolto") o.ascolto = static_cast<int>(intero(k, v, 3, 1023));
    else if (k == "--genitore") o.genitore = intero(k, v, 1, 1L << 30);
    else if (k == "--cartella") o.cartella = v;
    else if (k == "--modello") o.modello = v;
    else if (k == "--vocabolario") o.vocabolario = v;
    else if (k == "--runtime") o.runtime = v;
    else if (k == "--fili") {
      o.calcolo.fili = static_cast<int>(intero(k, v, 1, 64));
      filiDati = true;
    } else if (k == "--fasci") {
      o.calcolo.fasci = static_cast<int>(intero(k, v, 1, massimoFasci));
      fasciDati = true;
    } else throw ErroreOpzioni("opzione sconosciuta: " + k);
  }
  // The variable is not even parsed when the option was given, so a bad value there cannot stop a
  // start. Set but empty counts as not set.
  if (!filiDati)
    if (const char* f = ambiente("VELANTO_VOCE_FILI"); f && *f)
      o.calcolo.fili = static_cast<int>(intero("VELANTO_VOCE_FILI", f, 1, 64));
  if (!fasciDati)
    if (const char* f = ambiente("VELANTO_VOCE_FASCI"); f && *f)
      o.calcolo.fasci = static_cast<int>(intero("VELANTO_VOCE_FASCI", f, 1, massimoFasci));
  // Runs after the loop so that --cartella works wherever it stands among the arguments; a path
  // given explicitly is kept as it is.
  auto in = [&](std::string& campo, const char* nome) {
    if (campo.empty()) campo = o.cartella + "/" + nome;
  };
  in(o.modello, "modello.onnx");
  in(o.vocabolario, "vocabolario.txt");
  in(o.runtime, "libonnxruntime.so.1");
  in(o.campione, "prova-voce.pcm");
  // A check run opens no port, so it needs neither socket nor token.
  if (!o.verifica) {
    if (o.porta < 0 && !o.ascolto) throw ErroreOpzioni("manca --ascolto o --porta");
    if (o.porta >= 0 && o.ascolto) throw ErroreOpzioni("--ascolto e --porta insieme");
    const char* t = ambiente("VELANTO_VOCE_TOKEN");
    if (!t || !*t) throw ErroreOpzioni("manca il token in VELANTO_VOCE_TOKEN");
    o.token = t;
  }
  return o;
}

}  // namespace servizi::voce
