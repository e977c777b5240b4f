/*
 * Finds which processes are playing sound on a PulseAudio server and whether each is also
 * recording. One call asks for the sources, the recording streams and the playback streams; static
 * callbacks gather the answers in a Raccolta on the caller's stack, and the lists are joined by
 * process id only once all three have ended. The join needs the complete set of monitor sources,
 * because recording from a monitor captures what is being played, not a microphone.
 */
#include <algorithm>
#include <charconv>
#include <set>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Audio/ConnessionePulse.hpp"
#include "Piattaforma/Registrazione/ProcessiAudio.hpp"

namespace piattaforma {

namespace {

const fondamenta::Registro registroProcessiAudio("riunioni");

// The whole text must be a positive 32-bit number: "1234" gives 1234, while "12a", "0", "-5" or an
// overflowing value gives none.
std::optional<std::int32_t> pidDi(pa_proplist* p) {
  const char* s = pa_proplist_gets(p, PA_PROP_APPLICATION_PROCESS_ID);
  if (!s) return std::nullopt;
  std::int32_t v = 0;
  auto fine = s + std::char_traits<char>::length(s);
  auto [q, e] = std::from_chars(s, fine, v);
  if (e != std::errc() || q != fine || v <= 0) return std::nullopt;
  return v;
}

// The program's identifier in the form the call table is written against: its
// desktop id, else its executable, through the application table.
std::optional<std::string> bundleDi(pa_proplist* p) {
  const char* id = pa_proplist_gets(p, PA_PROP_APPLICATION_ID);
  const char* binario = pa_proplist_gets(p, PA_PROP_APPLICATION_PROCESS_BINARY);
  const char* nome = pa_proplist_gets(p, PA_PROP_APPLICATION_NAME);
  // An empty property counts as missing, so an empty desktop id still falls through to the
  // executable. A stream with neither gets no identifier, even if it has a name.
  std::string_view chiave = id && *id ? id : binario && *binario ? binario : "";
  if (chiave.empty()) return std::nullopt;
  auto identita = Applicazioni::identita(chiave, nome ? nome : "");
  if (identita.bundleID.empty()) return std::nullopt;
  return identita.bundleID;
}

class ProcessiAudioPulse : public ProcessiAudio {
 public:
  explicit ProcessiAudioPulse(std::optional<std::string> server)
      : c_(std::move(server), "Velanto chiamate", "velanto.chiam") {
    // A failed start does not throw: the object stays usable and processiCheSuonano answers
    // nullopt.
    if (!c_.valida()) registroProcessiAudio.errore("ciclo audio non avviato");
  }

  // No value means the server could not be asked; an empty vector means that nobody is playing.
  std::optional<std::vector<ProcessoCheSuona>> processiCheSuonano() override {
    if (!c_.valida()) return std::nullopt;
    pulse::Connessione::Blocco b(c_);
    if (c_.pronto() != 0) return std::nullopt;
    Raccolta r{&c_};
    c_.attendi(pa_context_get_source_info_list(c_.contesto(), &Raccolta::sorgente, &r));
    c_.attendi(pa_context_get_source_output_info_list(c_.contesto(), &Raccolta::uscitaSorgente, &r));
    c_.attendi(pa_context_get_sink_input_info_list(c_.contesto(), &Raccolta::ingressoUscita, &r));
    // Each callback adds one at its eol call, so fewer than three means that some list never
    // ended. Without the sources, a monitor recording would pass for a microphone.
    if (r.finiti != 3) return std::nullopt;
    std::vector<ProcessoCheSuona> esito;
    std::set<std::int32_t> visti;
    for (auto& s : r.suonano) {
      // A process with several playback streams is reported once, with the identifier of the first
      // one listed.
      if (!visti.insert(s.pid).second) continue;
      // If process 42 records only from source 3 and 3 is a monitor, this is false; a second
      // stream from ordinary source 1 makes it true.
      bool ascolta = std::any_of(r.registrano.begin(), r.registrano.end(), [&](const Registra& x) {
        return x.pid == s.pid && !r.monitor.count(x.sorgente);
      });
      esito.push_back({s.pid, s.bundleID, ascolta});
    }
    return esito;
  }

 private:
  struct Registra {
    std::int32_t pid;
    std::uint32_t sorgente;
  };
  struct Raccolta {
    pulse::Connessione* c;
    std::set<std::uint32_t> monitor;
    std::vector<Registra> registrano;
    std::vector<ProcessoCheSuona> suonano;
    int finiti = 0;
    void fine() {
      ++finiti;
      c->segnala();
    }
    static void sorgente(pa_context*, const pa_source_info* i, int eol, void* u) {
      auto* r = static_cast<Raccolta*>(u);
      // The closing call carries no entry, so it must return before i is read.
      if (eol) return r->fine();
      if (i && i->monitor_of_sink != PA_INVALID_INDEX) r->monitor.insert(i->index);
    }
    static void uscitaSorgente(pa_context*, const pa_source_output_info* i, int eol, void* u) {
      auto* r = static_cast<Raccolta*>(u);
      if (eol) return r->fine();
      // A corked stream is paused: it neither records nor plays now.
      if (!i || i->corked) return;
      if (auto pid = pidDi(i->proplist)) r->registrano.push_back({*pid, i->source});
    }
    static void ingressoUscita(pa_context*, const pa_sink_input_info* i, int eol, void* u) {
      auto* r = static_cast<Raccolta*>(u);
      if (eol) return r->fine();
      if (!i || i->corked) return;
      // The false is provisional; the join sets the real value when it builds the result.
      if (auto pid = pidDi(i->proplist)) r->suonano.push_back({*pid, bundleDi(i->proplist), false});
    }
  };

  pulse::Connessione c_;
};

}  // namespace

std::shared_ptr<ProcessiAudio> creaProcessiAudioPulse(std::optional<std::string> server) {
  return std::make_shared<ProcessiAudioPulse>(std::move(server));
}

}  // namespace piattaforma
