// The app state's wiring of the product's AI, the project lexicon, the
// transforms, the muting's reports and the self-update.
#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamenti.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Prompt/RiscrittoreLLM.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/App/StatoApp.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroStatoAppCablaggio("app");
using fondamenta::Compito;

Compito<nucleo::AIVelanto::Risposta> inviaAlProxy(std::weak_ptr<nucleo::AccountApp> w, cervello::RichiestaHTTP r) {
  auto account = w.lock();
  if (!account) throw cervello::ErroreFormattatore::nonDisponibile(fondamenta::tr("account non disponibile"));
  auto invio = account->servizio().inviaAI(std::move(r));
  auto risposta = co_await std::move(invio);
  co_return nucleo::AIVelanto::Risposta{std::move(risposta.corpo), risposta.stato};
}

// Opens the connection to the product's server ahead of use; its answer does not matter.
Compito<void> riscaldaProxy(std::weak_ptr<nucleo::AccountApp> w) {
  auto account = w.lock();
  if (!account) co_return;
  try {
    auto richiesta = account->servizio().richiesta("GET", "/health", std::nullopt, {}, false);
    co_await std::move(richiesta);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception&) {}
}

// The shutdown before an update installs, while the app state is there.
Compito<void> chiudiPerAggiornare(std::weak_ptr<StatoApp> w) {
  if (auto s = w.lock()) co_await s->chiudi();
}

// "Musica" for the system's own player, else the player's name.
std::string nomeMostrato(const piattaforma::AppMusicale& app) {
  return app.nome.empty() ? fondamenta::tr("Musica") : app.nome;
}
}  // namespace

void StatoApp::creaAIVelanto() {
  auto& account = componenti_.account;
  if (!account) return;
  std::weak_ptr<nucleo::AccountApp> wa = account;
  std::weak_ptr<StatoApp> w = weak_from_this();
  aiVelanto_ = std::make_shared<nucleo::AIVelanto>(
      [wa](cervello::RichiestaHTTP r) { return inviaAlProxy(wa, std::move(r)); },
      [wa] { return riscaldaProxy(wa); }, [] { return fondamenta::orologioParete().adesso(); },
      [w, &esecutore = fondamenta::principale()](const nucleo::AIVelanto::Sospensione& s) {
        // Told on the requesting task: the app state is touched on the main executor only.
        esecutore.accoda([w, s] {
          if (auto st = w.lock()) st->allaSospensioneAI(s);
        });
      });
}

void StatoApp::osservaAccount() {
  auto& account = componenti_.account;
  if (!account) return;
  std::weak_ptr<StatoApp> w = weak_from_this();
  // Signing in or out changes whether the product's AI may lead the chain.
  osservazioni_.push_back(account->cambiato.collega([w](const std::string& campo) {
    auto s = w.lock();
    if (!s || campo != "stato") return;
    if (s->aiVelanto_) s->aiVelanto_->riattiva();
    s->richiediChiavi();
  }));
}

void StatoApp::allaSospensioneAI(const nucleo::AIVelanto::Sospensione& sospensione) {
  registroStatoAppCablaggio.notice("app: AI di Velanto sospesa ({})", sospensione.testo());
  avvisa(fondamenta::tr("L'AI di Velanto non è disponibile: ") + testoRipiegoAI());
  richiediChiavi();
}

void StatoApp::configuraVibeCoding() {
  if (!orchestratore_) return;
  auto& f = orchestratore_->fornitori;
  f.arricchisci = nullptr;
  f.nomiFilePerTag = nullptr;
  if (!impostazioni_.vero("vibeCoding") || !lessico_) return;
  std::weak_ptr<nucleo::LessicoProgetto> w = lessico_;
  f.arricchisci = [w](cervello::ContestoDettatura c) -> Compito<cervello::ContestoDettatura> {
    auto l = w.lock();
    if (!l) co_return c;
    auto compito = l->arricchisci(std::move(c));
    co_return co_await std::move(compito);
  };
  if (!impostazioni_.vero("tagFile")) return;
  f.nomiFilePerTag = [w](cervello::ContestoDettatura c) -> Compito<std::vector<std::string>> {
    auto l = w.lock();
    if (!l) co_return std::vector<std::string>{};
    auto compito = l->nomiFile(std::move(c));
    co_return co_await std::move(compito);
  };
}

void StatoApp::applicaTrasformazioneAutomatica() {
  if (!orchestratore_) return;
  auto id = impostazioni_.testo("idTrasformazioneAutomatica");
  orchestratore_->impostazioni.trasformazioneAutomatica =
      id ? impostazioni_.cercaTrasformazione(*id) : std::optional<nucleo::Trasformazione>{};
}

void StatoApp::osservaTrasformazioni() {
  std::weak_ptr<StatoApp> w = weak_from_this();
  // An edit of the transforms reaches the automatic transform without a restart;
  // the shortcuts read the file at each press anyway.
  osservaTrasformazioni_ = std::make_unique<OsservaFile>(impostazioni_.fileTrasformazioni(), [w] {
    if (auto s = w.lock()) s->applicaTrasformazioneAutomatica();
  });
}

nucleo::EseguiTrasformazione& StatoApp::trasformazioni() {
  if (!trasformazioni_) {
    trasformazioni_ = std::make_shared<nucleo::EseguiTrasformazione>(
        componenti_.pillola, componenti_.inseritore, [](const nucleo::Trasformazione& t) {
          // Only the built-in prompt transform, its instructions unchanged, writes a prompt.
          return cervello::Trasformazione{"prompt", t.nome, "", t.istruzioni, t.scorciatoia}.promptDiSerie();
        });
  }
  return *trasformazioni_;
}

void StatoApp::eseguiTrasformazione(int cifra) {
  auto t = nucleo::Trasformazioni::perScorciatoia(impostazioni_.fileTrasformazioni(), cifra);
  if (!t) return;
  if (orchestratore_) orchestratore_->rifiutaProposta();
  std::shared_ptr<nucleo::Riscrittore> riscrittore;
  if (auto cliente = clienteAI_)
    riscrittore = std::make_shared<nucleo::RiscrittoreLLM>(
        [cliente](cervello::RichiestaLLM r) { return cliente->completa(std::move(r)); });
  auto lettore = componenti_.lettoreSelezione;
  auto contesto = componenti_.accessibilita;
  trasformazioni().esegui(
      nucleo::Trasformazioni::comeTrasformazione(*t), std::move(riscrittore), scrittorePrompt_, glossario_,
      impostazioni_.valore("linguaDettatura").get<cervello::LinguaDettatura>(),
      [lettore]() -> Compito<std::optional<std::string>> {
        if (!lettore) co_return std::nullopt;
        auto lettura = lettore->testoSelezionato();
        co_return co_await std::move(lettura);
      },
      [contesto]() -> Compito<cervello::ContestoDettatura> {
        if (!contesto) co_return cervello::ContestoDettatura{};
        auto foto = contesto->dettatura(nucleo::Contesto::tettoPredefinito);
        co_return co_await std::move(foto);
      });
}

void StatoApp::installaAvvisiMusica() {
  if (!musica_) return;
  std::weak_ptr<StatoApp> w = weak_from_this();
  auto& esecutore = fondamenta::principale();
  musica_->impostaQuandoSenzaMuto([w, &esecutore](const std::string& uscita) {
    esecutore.accoda([w, uscita] {
      auto s = w.lock();
      if (!s || !s->usciteSenzaMutoDette_.insert(uscita).second) return;
      s->avvisa(fondamenta::tr("La musica non si è silenziata su questa uscita: tocca qui per sistemare"), [w] {
        if (auto s = w.lock()) s->silenziaAncheApp();
      });
    });
  });
  musica_->impostaQuandoMusicaAltrove([w, &esecutore](const piattaforma::AppMusicale& app,
                                                      nucleo::MusicaMuta::MusicaAltrove tipo) {
    esecutore.accoda([w, app, tipo] {
      auto s = w.lock();
      if (!s || !s->musicaAltroveDetta_.insert(app.bundleID + "\n" + app.nome).second) return;
      const auto nome = nomeMostrato(app);
      using T = nucleo::MusicaMuta::MusicaAltrove;
      switch (tipo) {
        case T::opzioneSpenta:
          s->avvisa(nome + fondamenta::tr(" suona su un altro dispositivo e non si silenzia: tocca qui per metterla "
                                          "in pausa quando detti"),
                    [w, app] {
                      if (auto s = w.lock()) s->pausaAncheAltrove(app);
                    });
          break;
        case T::permessoDaChiedere:
          s->avvisa(fondamenta::tr("Per mettere in pausa ") + nome + fondamenta::tr(" mentre detti serve il tuo "
                                                                                     "permesso: tocca qui"),
                    [w, app] {
                      if (auto s = w.lock()) s->chiediPermessoMusica(app);
                    });
          break;
        case T::permessoNegato: s->avvisa(nome + fondamenta::tr(" non va in pausa")); break;
      }
    });
  });
}

void StatoApp::pausaAncheAltrove(const piattaforma::AppMusicale& app) {
  impostazioni_.assegna("pausaAltrove", true);
  chiediPermessoMusica(app);
}

// Players are reached over the session bus, which asks no permission: the
// confirmation follows at once.
void StatoApp::chiediPermessoMusica(const piattaforma::AppMusicale& app) {
  avvisa(fondamenta::tr("Fatto: dalla prossima dettatura ") + nomeMostrato(app) +
         fondamenta::tr(" va in pausa e poi riparte"));
}

void StatoApp::silenziaAncheApp() {
  impostazioni_.assegna("silenziaApp", true);
  avvisa(fondamenta::tr("Fatto: dalla prossima dettatura la musica si silenzia anche qui"));
}

bool StatoApp::inQuiete() const {
  if (riunioni_ && riunioni_->registrando()) return false;
  if (!orchestratore_ || !orchestratore_->fase().e<nucleo::Orchestratore::Fase::Pronta>()) return false;
  return fondamenta::orologio().adesso() - ultimaAttivita_ > quieteAggiornamenti;
}

void StatoApp::collegaAggiornamenti(std::shared_ptr<nucleo::Aggiornamenti> aggiornamenti) {
  aggiornamenti_ = aggiornamenti;
  aggiornamenti->automatico = impostazioni_.vero("aggiornaDaSola");
  std::weak_ptr<StatoApp> w = weak_from_this();
  aggiornamenti->avvia(
      [w] {
        auto s = w.lock();
        return s && s->inQuiete();
      },
      [w] { return chiudiPerAggiornare(w); });
}

}  // namespace velanto
