#pragma once
// Speakers through the meetings controller as the application composes it (the
// app state's start-up calling creaRiunioni): the speaker models come from a
// hub named by the environment (a loopback fake serving the generated two-voice
// bundles), and the two-voice recording is imported through the controller and
// followed on the virtual clock.
//
// The speech service is the app's own client over a scripted child on the
// virtual clock: it answers each span with the planted turns it holds, so the
// speakers come from the real diarizer alone.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Piattaforma/MLCore/Materiale.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/FintoHub/FintoHub.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Riunioni/CreaRiunioni.hpp"
#include "Velanto/Riunioni/PannelliRiunioni.hpp"
#include "Velanto/StatoApp/BancoStato.hpp"
#include "tests/Nucleo/Motori/HelperProva.hpp"
#include "tests/NucleoVoci/VociVere/MaterialeVoci.hpp"

namespace prova_stato {
namespace {

namespace fs = std::filesystem;
using cervello::Riunione;
using fondamenta::Compito;
using piattaforma::RispostaRete;

using prova_voci::leggiFile;
using prova_voci::materiale;

// The samples of a 16 kHz mono 16-bit recording (the generated ones are).
std::vector<std::int16_t> campioniWav(const fs::path& p) {
  const auto byte = leggiFile(p);
  const auto dati = byte.find("data");
  EXPECT_NE(dati, std::string::npos) << p;
  std::vector<std::int16_t> c((byte.size() - dati - 8) / 2);
  std::memcpy(c.data(), byte.data() + dati + 8, c.size() * 2);
  return c;
}

// The planted turns, each cut where it overlaps another, with a word of its own.
struct Turno {
  std::string voce;
  double da, a;
  std::string parola;
};
std::vector<Turno> turniPiantati() {
  std::ifstream in(materiale() / "due" / "turni.json");
  const auto j = nlohmann::json::parse(in);
  static const char* parole[] = {"alfa", "bravo", "charlie", "delta", "echo", "foxtrot"};
  std::vector<Turno> t;
  for (const auto& x : j["turni"]) t.push_back({x["speaker"], x["start"], x["end"], parole[t.size() % 6]});
  std::vector<Turno> tagliati = t;
  for (std::size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i].a > t[i + 1].da) {
      tagliati[i].a = t[i + 1].da;
      tagliati[i + 1].da = t[i].a;
    }
  return tagliati;
}

// The hub's requests answered on the calling thread by a blocking loopback
// client: the virtual loop runs every job on its one thread, so it cannot wait
// for the transfer engine's.
class SessioneDiretta : public piattaforma::Sessione {
 public:
  Compito<RispostaRete> esegui(piattaforma::RichiestaRete r) override { co_return invia(r, false); }
  Compito<RispostaRete> scarica(piattaforma::RichiestaScaricamento s) override {
    auto r = invia(s.richiesta, true);
    auto senzaCorpo = r;
    senzaCorpo.corpo.clear();
    if (s.allaRisposta) s.allaRisposta(senzaCorpo);
    if (r.stato < 200 || r.stato >= 300) co_return r;
    std::ofstream f(s.destinazione, std::ios::binary | (r.stato == 206 ? std::ios::app : std::ios::trunc));
    f.write(r.corpo.data(), static_cast<std::streamsize>(r.corpo.size()));
    if (!f.flush()) throw piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::scrittura, EIO);
    const std::int64_t scritti = static_cast<std::int64_t>(r.corpo.size()) + (r.stato == 206 ? s.ripresaDa : 0);
    if (s.progresso) s.progresso(scritti, scritti);
    co_return senzaCorpo;
  }

 private:
  static RispostaRete invia(const piattaforma::RichiestaRete& r, bool segui) {
    const auto inizio = r.url.find('/', r.url.find("://") + 3);
    httplib::Client c(r.url.substr(0, inizio));
    c.set_follow_location(segui);
    httplib::Headers h;
    for (const auto& [n, v] : r.intestazioni) h.emplace(n, v);
    const auto percorso = inizio == std::string::npos ? std::string("/") : r.url.substr(inizio);
    auto res = r.metodo == "HEAD" ? c.Head(percorso, h) : c.Get(percorso, h);
    if (!res) throw piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::nonRaggiungibile, 0);
    RispostaRete out{res->status, {}, res->body};
    for (const auto& [n, v] : res->headers) out.intestazioni.emplace_back(n, v);
    return out;
  }
};

// Where the user is told to put the bundles: the app's models folder.
inline std::string doveMetterli() {
  return "metti i quattro modelli per Linux in " +
         (nucleo::VociSonetrakit::cartellaPredefinita() / nucleo::VociSonetrakit::kSottocartella).string() +
         ", o indica in REGISTRY_URL un mirror che li ha, e riapri Velanto.";
}
// Why speakers cannot be had, as the settings and the meeting page say it.
inline std::string senzaLinux() {
  return "Il riconoscimento delle voci non è disponibile su questo sistema: i modelli delle voci non esistono in una "
         "versione per Linux. Se li hai, " +
         doveMetterli();
}

struct RiunioniVoci : BancoStato {
  std::unique_ptr<QQmlEngine> motoreQml;
  std::shared_ptr<velanto::PannelliRiunioni> pannelli;
  finto_hub::FintoHub hub;
  prova_voce::Mondo mondo;
  std::shared_ptr<nucleo::ServizioVoce> servizio;
  int prossimoPid = 5000;
  std::vector<std::int16_t> registrazione = campioniWav(materiale() / "due" / "registrazione.wav");

  // `piattaforma`: Qt's, "offscreen" unless the test draws on the harness's desktop.
  explicit RiunioniVoci(const char* piattaforma = "offscreen") {
    prova_app::applicazione(piattaforma);
    mlcoreprove::usaRuntimeDiProva();
    ::setenv("XDG_DATA_HOME", (*cartella / "xdg").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (*cartella / "config").c_str(), 1);
    // The app state's files where the app keeps them: the voice print is one file.
    dati = fondamenta::Percorsi::datiApplicazione();
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "HF_TOKEN",
                          "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN", "MODEL_REGISTRY_URL"})
      ::unsetenv(v);
    hub.avvia();
    // The mirror is named the way a user names it: by the environment.
    ::setenv("REGISTRY_URL", hub.base().c_str(), 1);
    sonetrakit::ModelHub::setOfflineMode(false);
    sonetrakit::ModelHub::setSharedSession(std::make_shared<SessioneDiretta>());
    motoreQml = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*motoreQml);
    pannelli = std::make_shared<velanto::PannelliRiunioni>(*motoreQml);
    riunioni = [this](velanto::StatoApp& s) { return velanto::creaRiunioni(s, difetti, pannelli); };
    preparaServizio();
  }
  ~RiunioniVoci() override {
    amb.eseguiFinoAQuiete();
    sottoscrizioni.clear();
    contaVoci.annulla();
    apreConta.annulla();
    stato.reset();
    amb.eseguiFinoAQuiete();
    servizio.reset();
    pannelli.reset();
    motoreQml.reset();
    sonetrakit::ModelHub::setSharedSession(nullptr);
    hub.rilascia();
    ::unsetenv("REGISTRY_URL");
  }

  // An installed speech service whose child answers each span with the planted
  // turns it holds, found by where the span's first sound lies in the recording.
  void preparaServizio() {
    fs::create_directories(*cartella / "risorse");
    fs::create_directories(*cartella / "voce");
    prova_voce::Banco::scriviEseguibile(*cartella / "risorse/velanto-voce");
    prova_voce::Banco::scriviEseguibile(*cartella / "voce/velanto-voce");
    std::ofstream(*cartella / "voce/installato.json") << R"({"versione":1,"motore":"mlx","macchina":"x86_64"})";
    auto percorsi = nucleo::ServizioVoce::Percorsi::crea(*cartella / "risorse", *cartella / "voce");
    ASSERT_TRUE(percorsi.has_value());
    nucleo::ServizioVoce::Dipendenze d;
    d.sessione = std::make_shared<prova_voce::SessioneHelperProva>(mondo);
    d.pidGenitore = 4242;
    d.lanciatore = [this](piattaforma::LancioProcesso l) -> std::shared_ptr<piattaforma::Processo> {
      mondo.lanci.push_back(l);
      mondo.prese.push_back(prova_voce::Mondo::presaDi(l));
      auto f = std::make_shared<prova_voce::FiglioProva>(prossimoPid++, l.alTermine, false);
      mondo.figli[mondo.prese.back()] = {f, {}, fondamenta::orologio().adesso(), l.ambiente.at("VELANTO_VOCE_TOKEN")};
      return f;
    };
    mondo.gestore = [this](prova_voce::Ricevuta q) -> Compito<RispostaRete> {
      if (q.percorso != "/riunione/tratto" || !q.corpo) co_return RispostaRete{404, {}, R"({"errore":"sconosciuto"})"};
      co_return RispostaRete{200, {}, trascrizione(*q.corpo).dump()};
    };
    servizio = nucleo::ServizioVoce::crea(*percorsi, std::move(d));
  }

  nlohmann::json trascrizione(const std::string& pcm) const {
    std::vector<std::int16_t> tratto(pcm.size() / 2);
    std::memcpy(tratto.data(), pcm.data(), tratto.size() * 2);
    nlohmann::json segmenti = nlohmann::json::array();
    const auto inizio = dove(tratto);
    if (inizio) {
      const double da = *inizio / 16000.0, a = da + tratto.size() / 16000.0;
      for (const auto& t : turniPiantati()) {
        const double x = std::max(t.da, da), y = std::min(t.a, a);
        if (y - x >= 0.5) segmenti.push_back({{"da", x - da}, {"a", y - da}, {"testo", t.parola}});
      }
    }
    return {{"segmenti", segmenti}, {"lingua", "it"}};
  }
  // Where the span starts in the recording: its first loud stretch matched sample
  // by sample (a round trip through floats may move a sample by one).
  std::optional<std::size_t> dove(const std::vector<std::int16_t>& tratto) const {
    constexpr std::size_t n = 64;
    std::size_t primo = 0;
    while (primo + n <= tratto.size() && std::abs(tratto[primo]) < 200) ++primo;
    if (primo + n > tratto.size()) return std::nullopt;
    for (std::size_t p = primo; p + n <= registrazione.size(); ++p) {
      bool uguale = true;
      for (std::size_t k = 0; k < n && uguale; ++k) uguale = std::abs(registrazione[p + k] - tratto[primo + k]) <= 1;
      if (uguale) return p - primo;
    }
    return std::nullopt;
  }

  void servi(bool conGrafi) { prova_voci::servi(hub, conGrafi); }

  // The app state made with the speech service; its start-up runs on the loop's next turn.
  void creaConVoce() {
    auto c = componenti();
    c.servizioVoce = servizio;
    stato = velanto::StatoApp::crea(std::move(c), difetti, {dati}, desktop());
  }
  velanto::StatoApp& avviaConVoce() {
    creaConVoce();
    amb.eseguiFinoAQuiete();
    return *stato;
  }
  nucleo::RiunioniApp& app() { return *stato->riunioni(); }
  std::optional<Riunione> leggi(fondamenta::Uuid id) { return completa(app().archivio()->riunione(id)); }
  // The two-voice recording imported through the controller, followed on the
  // virtual clock until the meeting is processed.
  std::optional<Riunione> importa(const std::string& nome = "riunione a due voci.wav") {
    const auto file = *cartella / nome;
    fs::copy_file(materiale() / "due" / "registrazione.wav", file);
    const auto prima = app().ultimaImportata();
    app().importa({file}, std::nullopt);
    std::optional<Riunione> r;
    for (int s = 0; s < 3600; ++s) {
      amb.eseguiFinoAQuiete();
      if (app().ultimaImportata() && app().ultimaImportata() != prima && (r = leggi(*app().ultimaImportata())) &&
          r->stato == Riunione::Stato::pronta &&
          app().inLavorazione().empty() && app().coda().voci.empty())
        break;
      amb.avanza(std::chrono::seconds(1));
    }
    return r;
  }
  // The app state made as creaConVoce does, counting each "voci" its meetings
  // controller says from the moment it exists.
  int vociAnnunciate = 0;
  fondamenta::Sottoscrizione contaVoci, apreConta;
  void creaContandoVoci() {
    creaConVoce();
    apreConta = stato->cambiato.collega([this](const std::string&) {
      if (contaVoci.attiva() || !stato->riunioni()) return;
      contaVoci = app().cambiato.collega([this](const std::string& campo) {
        if (campo == "voci") ++vociAnnunciate;
      });
    });
    amb.eseguiFinoAQuiete();
    EXPECT_TRUE(contaVoci.attiva());
  }
  // The generated bundles placed in the app's models folder, as a user places them.
  static void poniModelli() {
    const auto dove = nucleo::VociSonetrakit::cartellaPredefinita() / nucleo::VociSonetrakit::kSottocartella;
    fs::create_directories(dove.parent_path());
    fs::copy(prova_voci::modelliGenerati(), dove, fs::copy_options::recursive);
  }
  // The settings form as the app's meetings window builds it.
  std::unique_ptr<velanto::VistaImpostazioniRiunioni> impostazioni() {
    return std::make_unique<velanto::VistaImpostazioniRiunioni>(velanto::impostazioniRiunioni(stato));
  }
};

}  // namespace
}  // namespace prova_stato
