// velanto-voci: the meetings' speaker recogniser in a process of its own, so the
// model runtime it loads is held as the speech service is: no network (the
// kernel refuses it any socket before the runtime loads), and whatever the
// runtime writes for itself in a folder of this run, removed at exit.
//
//   velanto-voci --modelli <folder> --cartella <folder> [--soglia <x>] [--runtime <library>]
//
// Loads the four bundles of <modelli>, answers "pronto" (or why not) on
// descriptor 3, then serves the requests of ProtocolloVoci.hpp there until the
// app closes its end.
#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "NucleoVoci/ProtocolloVoci.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Servizi/Voce/CartellaPrivata.hpp"
#include "Servizi/Voce/Isolamento.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerManager.hpp"

namespace protocollo = nucleo::protocollo_voci;

// No name is ever looked up here: the runtime's event uploader would look its
// collector up on a timer of its own; this definition, exported by the
// executable, answers it first.
extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_FAIL; }

// The runtime keeps a few bytes of its own until exit; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libonnxruntime.so.1\n"; }

namespace {

constexpr int kCanale = 3;
constexpr int uscitaUso = 64;

struct Opzioni {
  std::filesystem::path modelli, cartella;
  std::optional<double> soglia;
  std::optional<std::filesystem::path> runtime;
};

std::optional<Opzioni> leggiOpzioni(int argc, char** argv) {
  Opzioni o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string nome = argv[i], valore = argv[i + 1];
    if (nome == "--modelli") o.modelli = valore;
    else if (nome == "--cartella") o.cartella = valore;
    else if (nome == "--runtime") o.runtime = valore;
    else if (nome == "--soglia") {
      char* fine = nullptr;
      o.soglia = std::strtod(valore.c_str(), &fine);
      if (*fine != 0 || valore.empty()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || o.modelli.empty() || o.cartella.empty()) return std::nullopt;
  return o;
}

nlohmann::json errore(const std::string& testo) { return {{"errore", testo}}; }

// A loading failure as the app tells it: the model layer's refusal of this
// platform (no runtime, no Linux form), found along the error's chain, keeps its code.
nlohmann::json erroreCaricamento(std::exception_ptr e) {
  namespace mlcore = piattaforma::mlcore;
  std::string testo = "modelli non caricati";
  for (int passo = 0; e && passo < 16; ++passo) {
    try {
      std::rethrow_exception(e);
    } catch (const mlcore::DomainError& d) {
      if (passo == 0) testo = d.what();
      if (d.preservesCache()) return {{"errore", testo}, {"codice", d.code()}};
      e = d.underlying();
    } catch (const std::exception& x) {
      if (passo == 0) testo = x.what();
      break;
    }
  }
  // The models themselves would not load: the app may fetch them again.
  return {{"errore", testo}, {"modelli", true}};
}

}  // namespace

int main(int argc, char** argv) {
  const auto o = leggiOpzioni(argc, argv);
  if (!o) {
    std::cerr
        << "velanto-voci: uso: --modelli <cartella> --cartella <cartella> [--soglia <x>] [--runtime <libreria>]\n";
    return uscitaUso;
  }
  signal(SIGPIPE, SIG_IGN);
  std::optional<servizi::voce::CartellaPrivata> privata;
  try {
    privata.emplace(o->cartella);
  } catch (const std::exception& e) {
    protocollo::mandaRisposta(kCanale, errore(e.what()));
    return 1;
  }
  if (::chdir(privata->qui().c_str()) != 0 || !servizi::voce::chiudiRete()) {
    protocollo::mandaRisposta(kCanale, errore("il filtro che tiene le voci fuori dalla rete non si installa"));
    return 1;
  }
  if (o->runtime) piattaforma::mlcore::Model::setRuntimeLibraryPath(*o->runtime);
  sonetrakit::OfflineDiarizerManager gestore(nucleo::VociSonetrakit::configurazione(o->soglia));
  try {
    gestore.prepareModels(o->modelli);
  } catch (...) {
    protocollo::mandaRisposta(kCanale, erroreCaricamento(std::current_exception()));
    return 2;
  }
  if (!protocollo::mandaRisposta(kCanale, {{"pronto", true}})) return 0;
  while (auto r = protocollo::leggiRichiesta(kCanale)) {
    nlohmann::json risposta;
    try {
      if (r->tipo == 'D') {
        risposta = protocollo::daRisultato(gestore.process(std::move(r->campioni)));
      } else {
        const sonetrakit::ArrayAudioSampleSource sorgente(std::move(r->campioni));
        risposta = {{"impronte", gestore.embedSpans(sorgente, r->tratti)}};
      }
    } catch (const std::exception& e) {
      risposta = errore(e.what());
    }
    if (!protocollo::mandaRisposta(kCanale, risposta)) break;
  }
  return 0;
}
