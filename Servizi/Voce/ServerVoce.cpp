/*
 * Answers the speech service's requests: single recordings, dictations sent in chunks, and
 * stretches of a meeting. The door calls gestisci on request threads, which looks up the route by
 * method and path. While a dictation is still arriving, its finished spans go into a queue that
 * one worker thread transcribes, so that at the end little more than the last piece remains.
 * mutex_ guards the session map, the queue and the sessions' last use, and each session's own
 * mutex guards its audio and results. Where both are held, the session's is taken first; the
 * opposite order could deadlock.
 */
#include "Servizi/Voce/ServerVoce.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Servizi/Voce/Tagli.hpp"

namespace servizi::voce {
namespace {

using json = nlohmann::json;
using Orologio = std::chrono::steady_clock;

double secondiDa(Orologio::time_point t0) { return std::chrono::duration<double>(Orologio::now() - t0).count(); }

std::string corpoErrore(const std::string& testo) { return json{{"errore", testo}}.dump(); }

void errore(Risposta& res, int stato, const std::string& testo) {
  res = {stato, corpoErrore(testo), "application/json"};
}

void rispondi(Risposta& res, const json& j) { res = {200, j.dump(), "application/json"}; }

// The answer's text, and the decoder's score and the service's notes where there
// are some (older clients read only the text).
json conTesto(json j, const TestoModello& t) {
  j["testo"] = t.testo;
  if (t.logProbabilitaMedia) j["log_prob_media"] = *t.logProbabilitaMedia;
  if (!t.note.empty()) j["note"] = t.note;
  return j;
}

// Sixteen bytes become 32 hexadecimal digits, the high half of each byte first: 0x3f gives "3f".
std::string nuovoId() {
  unsigned char b[16] = {};
  std::ifstream f("/dev/urandom", std::ios::binary);
  f.read(reinterpret_cast<char*>(b), sizeof b);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

// statm counts in pages and its second field is the resident part: 25600 pages of 4096 bytes make
// 100 MB.
double memoriaMb() {
  std::ifstream f("/proc/self/statm");
  long totale = 0, residente = 0;
  f >> totale >> residente;
  return static_cast<double>(residente) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The audio of a request, or a refusal already written to `res`.
bool audio(const Domanda& req, Risposta& res, std::vector<float>& campioni) {
  // A sample takes two bytes, so an odd length means a sample was cut in half.
  if (req.corpo.size() % 2) {
    errore(res, 400, "audio non valido: PCM a 16 bit con un numero dispari di byte");
    return false;
  }
  campioni = daPcm16(req.corpo);
  return true;
}

}  // namespace

// `testi`, `campioni` and `pronti` grow together in tagliaTratti, one entry per span, and a job's
// index points into them. Handlers and queued jobs share ownership, so a session outlives its
// removal from the map while one of them still uses it.
struct ServerVoce::Sessione {
  std::mutex mutex;
  std::condition_variable fatto;
  std::vector<float> audio;
  std::size_t inizioLibero = 0;       // first sample not yet given to a span
  std::vector<TestoModello> testi;    // one per span, in order
  std::vector<std::size_t> campioni;  // of each span
  // Set by the worker for failed spans too, or the request that ends the session would wait
  // forever.
  std::vector<bool> pronti;
  std::string errore;  // first span failure
  double pausa = 1.0, minimo = 15.0, massimo = 25.0;
  std::string lingua;
  Orologio::time_point ultimoUso;  // under the server's lock
  // Set both by the end and by a cancellation; it stops further chunks.
  bool chiusa = false;
  // Set by a cancellation alone; it makes the worker skip the spans still queued.
  bool annullata = false;
};

ServerVoce::ServerVoce(MotoreServito motore, std::string token, LimitiServer limiti, OrologioServer orologio)
    : motore_(std::move(motore)),
      token_(std::move(token)),
      limiti_(limiti),
      adesso_(orologio ? std::move(orologio) : OrologioServer([] { return Orologio::now(); })) {
  LimitiPorta lp = limiti_.porta;
  lp.corpo = limiti_.corpo;
  porta_ = std::make_unique<Portineria>(
      token_, lp, [this](const Domanda& d) { return gestisci(d); }, corpoErrore);
  // The routes are filled in before anything is served and only read afterwards, so gestisci needs
  // no lock to look them up. The worker starts last, once the members it uses are ready.
  instrada();
  operaio_ = std::thread([this] { lavora(); });
}

ServerVoce::~ServerVoce() {
  ferma();
  {
    std::lock_guard l(mutex_);
    // Set under the lock so the worker cannot miss it between testing its condition and going to
    // sleep.
    chiuso_ = true;
  }
  lavoroPronto_.notify_all();
  operaio_.join();
}

int ServerVoce::lega(int porta) { return porta_->lega(porta); }

int ServerVoce::adotta(int fd) { return porta_->adotta(fd); }

void ServerVoce::servi() { porta_->servi(); }

void ServerVoce::ferma() { porta_->ferma(); }

Risposta ServerVoce::gestisci(const Domanda& d) {
  Risposta res;
  auto it = percorsi_.find({d.metodo, d.percorso});
  // The key is the pair, so a known path with the wrong method gets 404 as well.
  if (it == percorsi_.end()) {
    errore(res, 404, "percorso sconosciuto");
    return res;
  }
  try {
    // What a handler throws, a failed model call for instance, becomes a 500 that replaces
    // whatever was in `res`.
    it->second(d, res);
  } catch (const std::exception& e) {
    errore(res, 500, std::string("trascrizione non riuscita: ") + e.what());
  }
  return res;
}

bool ServerVoce::lingua(const std::string& codice) const {
  if (codice.empty() || codice == "auto") return true;
  return std::find(motore_.lingue.begin(), motore_.lingue.end(), codice) != motore_.lingue.end();
}

// Looks the session up and renews its last use under one lock, so the expiry in /sessione/inizia
// cannot drop it in between. On null the refusal is already in `res`.
std::shared_ptr<ServerVoce::Sessione> ServerVoce::trova(const Domanda& req, Risposta& res) {
  std::lock_guard l(mutex_);
  auto it = sessioni_.find(req.parametro("id"));
  if (it == sessioni_.end()) {
    errore(res, 404, "sessione sconosciuta");
    return nullptr;
  }
  it->second->ultimoUso = adesso_();
  return it->second;
}

// The caller must hold the session's mutex. It loops because one chunk can complete several spans,
// and stops when fineTratto returns 0: the remaining samples then wait for more audio.
void ServerVoce::tagliaTratti(const std::shared_ptr<Sessione>& s) {
  const auto sec = [](double x) { return static_cast<std::size_t>(std::max(0.0, x) * campioniAlSecondo); };
  for (;;) {
    std::span<const float> libero(s->audio.data() + s->inizioLibero, s->audio.size() - s->inizioLibero);
    // The client's maximum is kept within what one model call takes, and above
    // a second so a careless value cannot turn a dictation into hundreds of calls.
    const std::size_t massimo = std::clamp(sec(s->massimo), campioniAlSecondo, massimoPezzo);
    std::size_t fine = fineTratto(libero, sec(s->pausa), sec(s->minimo), massimo);
    if (fine == 0) return;
    // The index is the size before the entries are added, hence the slot created just below. Spans
    // are half-open and touch: lengths of 40000 and 30000 give [0, 40000) and [40000, 70000).
    Lavoro l{s, s->testi.size(), s->inizioLibero, s->inizioLibero + fine};
    s->testi.emplace_back();
    s->campioni.push_back(fine);
    s->pronti.push_back(false);
    s->inizioLibero += fine;
    {
      std::lock_guard g(mutex_);
      coda_.push_back(std::move(l));
    }
    lavoroPronto_.notify_one();
  }
}

void ServerVoce::lavora() {
  for (;;) {
    Lavoro l;
    {
      std::unique_lock g(mutex_);
      lavoroPronto_.wait(g, [&] { return chiuso_ || !coda_.empty(); });
      // Tested before the queue is looked at, so on shutdown the jobs still waiting are dropped.
      if (chiuso_) return;
      l = std::move(coda_.front());
      coda_.pop_front();
    }
    std::vector<float> pezzo;
    {
      // The samples are copied under the lock because a new chunk can reallocate the audio. The
      // model then runs without the lock, so chunks keep being accepted meanwhile.
      std::lock_guard g(l.sessione->mutex);
      if (l.sessione->annullata) continue;
      pezzo.assign(l.sessione->audio.begin() + static_cast<std::ptrdiff_t>(l.da),
                   l.sessione->audio.begin() + static_cast<std::ptrdiff_t>(l.a));
    }
    TestoModello testo;
    std::string sbaglio;
    try {
      // A silent span keeps an empty text and counts as done, not as failed.
      if (!silenzio(pezzo)) testo = motore_.trascrivi(pezzo);
    } catch (const std::exception& e) {
      sbaglio = e.what();
    }
    {
      std::lock_guard g(l.sessione->mutex);
      l.sessione->testi[l.indice] = std::move(testo);
      l.sessione->pronti[l.indice] = true;
      // Only the first failure is kept; the request that ends the session reports it.
      if (!sbaglio.empty() && l.sessione->errore.empty()) l.sessione->errore = sbaglio;
    }
    l.sessione->fatto.notify_all();
  }
}

void ServerVoce::instrada() {
  auto Get = [this](const char* p, Percorso f) { percorsi_[{"GET", p}] = std::move(f); };
  auto Post = [this](const char* p, Percorso f) { percorsi_[{"POST", p}] = std::move(f); };

  Get("/salute", [this](const Domanda&, Risposta& res) {
    rispondi(res, json{{"pronto", true},
                       {"motore", motore_.motore},
                       {"modello", motore_.modello},
                       {"lingue", motore_.lingue},
                       {"rss_mb", memoriaMb()}});
  });

  Post("/trascrivi", [this](const Domanda& req, Risposta& res) {
    auto t0 = Orologio::now();
    std::string l = req.intestazione("x-lingua");
    if (!lingua(l)) return errore(res, 422, "lingua non servita dal modello: " + l);
    std::vector<float> c;
    if (!audio(req, res, c)) return;
    // Silence answers at once: the model would only invent words for it.
    TestoModello testo = silenzio(c) ? TestoModello{} : motore_.trascrivi(c);
    rispondi(res, conTesto(json{{"secondi", secondiDa(t0)}}, testo));
  });

  Post("/sessione/inizia", [this](const Domanda& req, Risposta& res) {
    if (req.corpo.size() > limiti_.corpoJson) return errore(res, 413, "richiesta troppo grande");
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // gets the 400 below.
    json j = json::parse(req.corpo, nullptr, false);
    if (!j.is_object() || !j.contains("lingua") || !j["lingua"].is_string())
      return errore(res, 400, "richiesta non valida: serve un oggetto JSON con \"lingua\"");
    auto s = std::make_shared<Sessione>();
    s->lingua = j["lingua"].get<std::string>();
    if (!lingua(s->lingua)) return errore(res, 422, "lingua non servita dal modello: " + s->lingua);
    if (j.contains("pezzi") && j["pezzi"].is_object()) {
      const auto& p = j["pezzi"];
      // A missing or non-numeric setting keeps the session's default.
      auto numero = [&](const char* k, double& v) {
        if (p.contains(k) && p[k].is_number()) v = p[k].get<double>();
      };
      numero("pausa_s", s->pausa);
      numero("minimo_tratto_s", s->minimo);
      numero("massimo_tratto_s", s->massimo);
    }
    std::string id = nuovoId();
    {
      std::lock_guard l(mutex_);
      // Sessions the app forgot (it crashed mid-dictation) are dropped after a while.
      auto ora = adesso_();
      // Expired sessions go before the count is checked, so forgotten ones do not use up the
      // places of new ones.
      for (auto it = sessioni_.begin(); it != sessioni_.end();) {
        it = ora - it->second->ultimoUso > limiti_.scadenzaSessione ? sessioni_.erase(it) : std::next(it);
      }
      s->ultimoUso = ora;
      if (sessioni_.size() >= limiti_.sessioniAperte) return errore(res, 429, "troppe sessioni aperte");
      sessioni_[id] = s;
    }
    rispondi(res, json{{"sessione", id}});
  });

  Post("/sessione/pezzo", [this](const Domanda& req, Risposta& res) {
    auto s = trova(req, res);
    if (!s) return;
    std::vector<float> c;
    if (!audio(req, res, c)) return;
    // Held while appending and cutting, so chunks that arrive together are added whole, one after
    // the other.
    std::lock_guard g(s->mutex);
    // A chunk racing the session's end or cancellation finds it closed.
    if (s->chiusa) return errore(res, 404, "sessione sconosciuta");
    if (s->audio.size() + c.size() > limiti_.secondiSessione * campioniAlSecondo)
      return errore(res, 413, "sessione troppo lunga");
    s->audio.insert(s->audio.end(), c.begin(), c.end());
    tagliaTratti(s);
    // The total received so far in this session, not the size of this chunk.
    rispondi(res, json{{"campioni", s->audio.size()}});
  });

  Post("/sessione/fine", [this](const Domanda& req, Risposta& res) {
    auto t0 = Orologio::now();
    auto s = trova(req, res);
    if (!s) return;
    std::vector<float> c;
    if (!audio(req, res, c)) return;
    {
      std::lock_guard l(mutex_);
      // Removed from the map first, so no later request can find the session; `s` keeps it alive
      // here.
      sessioni_.erase(req.parametro("id"));
    }
    std::unique_lock g(s->mutex);
    if (s->audio.size() + c.size() > limiti_.secondiSessione * campioniAlSecondo)
      return errore(res, 413, "sessione troppo lunga");
    s->audio.insert(s->audio.end(), c.begin(), c.end());
    // From here no chunk can add audio or spans, so the counts and the rest taken below are final.
    s->chiusa = true;
    const std::size_t primaDelRilascio = s->testi.size();
    const auto giaPronti = static_cast<std::size_t>(std::count(s->pronti.begin(), s->pronti.end(), true));
    // The rest after the last span is transcribed here, while the worker finishes the others.
    std::vector<float> resto(s->audio.begin() + static_cast<std::ptrdiff_t>(s->inizioLibero), s->audio.end());
    // The worker needs this mutex to store its results; holding it during the model call would
    // stall the spans.
    g.unlock();
    auto tCoda = Orologio::now();
    // The worker and other requests may be inside the model at the same moment, so
    // motore_.trascrivi has to accept concurrent calls.
    TestoModello ultimo = silenzio(resto) ? TestoModello{} : motore_.trascrivi(resto);
    double coda = secondiDa(tCoda);
    auto tAttesa = Orologio::now();
    g.lock();
    // A dictation too short for any span has an empty list, for which all_of is true, so there is
    // no wait.
    s->fatto.wait(g, [&] { return std::all_of(s->pronti.begin(), s->pronti.end(), [](bool b) { return b; }); });
    double attesa = secondiDa(tAttesa);
    if (!s->errore.empty()) return errore(res, 500, "trascrizione non riuscita: " + s->errore);
    UnioneTesti testo;
    // Joined in the order of the audio, whatever order the results came in; the rest goes last.
    for (std::size_t i = 0; i < s->testi.size(); ++i) testo.aggiungi(s->testi[i], s->campioni[i]);
    testo.aggiungi(ultimo, resto.size());
    // A rest that is silent but not empty still counts: three spans and such a rest make 4.
    const std::size_t tratti = s->testi.size() + (resto.empty() ? 0 : 1);
    rispondi(res, conTesto(json{{"secondi", secondiDa(t0)},
                                {"tratti", tratti},
                                {"tratti_prima_del_rilascio", primaDelRilascio},
                                {"gia_pronti_al_rilascio", giaPronti},
                                {"attesa_s", attesa},
                                {"coda_s", coda}},
                           testo.risultato()));
  });

  Post("/sessione/annulla", [this](const Domanda& req, Risposta& res) {
    // Found and removed under one lock, so of two cancellations only one succeeds and the other
    // gets 404.
    std::shared_ptr<Sessione> s;
    {
      std::lock_guard l(mutex_);
      auto it = sessioni_.find(req.parametro("id"));
      if (it == sessioni_.end()) return errore(res, 404, "sessione sconosciuta");
      s = it->second;
      sessioni_.erase(it);
    }
    std::lock_guard g(s->mutex);
    // A span already in the model runs to its end and its text is stored, but nobody reads it.
    s->chiusa = s->annullata = true;
    rispondi(res, json{{"annullata", true}});
  });

  Post("/riunione/tratto", [this](const Domanda& req, Risposta& res) {
    std::string l = req.intestazione("x-lingua");
    if (!lingua(l)) return errore(res, 422, "lingua non servita dal modello: " + l);
    std::vector<float> c;
    if (!audio(req, res, c)) return;
    json segmenti = json::array();
    for (const auto& p : taglia(c)) {
      std::span<const float> pezzo(c.data() + p.da, p.a - p.da);
      if (silenzio(pezzo)) continue;
      std::string t = motore_.trascrivi(pezzo).testo;
      if (t.empty()) continue;
      // Sample positions become seconds from the start of this request's audio. Silent and empty
      // pieces are skipped, so there can be gaps between segments.
      segmenti.push_back({{"da", static_cast<double>(p.da) / campioniAlSecondo},
                          {"a", static_cast<double>(p.a) / campioniAlSecondo},
                          {"testo", t}});
    }
    // Without an explicit language the first served one is reported, so `lingue` must not be
    // empty.
    rispondi(res, json{{"segmenti", segmenti}, {"lingua", l.empty() || l == "auto" ? motore_.lingue.front() : l}});
  });
}

}  // namespace servizi::voce
