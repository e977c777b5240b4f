#include "Nucleo/Account/AccountApp.hpp"

#include <unistd.h>

#include <cstdlib>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/RegistroRaffica.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/Indirizzi.hpp"
#include "Nucleo/Account/InvioStatistiche.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Piattaforma/Rete/RichiestaRete.hpp"

namespace nucleo {

namespace {

const fondamenta::Registro registroAccountApp("account");
// Unknown addresses come from outside, as often as a web page wants: once per burst.
fondamenta::RegistroRaffica registroIgnoti{fondamenta::Registro("account")};


std::optional<std::string> indirizzoValido(std::string s) {
  if (s.empty() || !piattaforma::urlValida(s)) return std::nullopt;
  return s;
}

}  // namespace

std::string AccountApp::Stato::nome() const {
  switch (caso) {
    case Caso::errore: return "errore";
    case Caso::scollegato: return "scollegato";
    case Caso::collegamento: return "collegamento";
    case Caso::collegato: return "collegato";
  }
  return {};
}

ServizioAccount::Configurazione AccountApp::configurazione(const fondamenta::Difetti& difetti) {
  auto scegli = [&](const fondamenta::Chiave<std::string>& k, const char* ambiente, const char* predefinito) {
    if (auto v = indirizzoValido(difetti.valore(k))) return *v;
    if (const char* e = std::getenv(ambiente))
      if (auto v = indirizzoValido(e)) return *v;
    return std::string(predefinito);
  };
  return {scegli(kIndirizzoApi, "VELANTO_API", kApiPredefinita), scegli(kIndirizzoSito, "VELANTO_SITO", kSitoPredefinito)};
}

std::string AccountApp::nomeDispositivo() {
  char nome[256] = {};
  if (::gethostname(nome, sizeof nome - 1) == 0 && nome[0]) return nome;
  return "computer";
}

std::shared_ptr<AccountApp> AccountApp::crea(const fondamenta::Difetti& difetti, std::filesystem::path dati,
                                             std::string versioneApp) {
  auto conf = configurazione(difetti);
  std::optional<std::string> computer;
  if (auto uuid = ImprontaComputer::uuidPiattaforma()) computer = ImprontaComputer::impronta(*uuid);
  auto servizio = std::make_shared<ServizioAccount>(conf, std::make_shared<PortachiaviAccount>(),
                                                    ServizioAccount::trasportoPredefinito(), nomeDispositivo(),
                                                    versioneApp.empty() ? "0" : versioneApp, computer);
  return crea(Collaboratori{servizio, conf.indirizzoSito, std::move(dati),
                            [](const std::string& u, std::function<void(int)> nonAperto) {
                              return piattaforma::Apertura::apri(u, std::move(nonAperto));
                            }});
}

std::shared_ptr<AccountApp> AccountApp::crea(Collaboratori c) {
  return std::shared_ptr<AccountApp>(new AccountApp(std::move(c)));
}

AccountApp::AccountApp(Collaboratori c) : c_(std::move(c)) {
  auto campo = [this](const char* nome, std::function<nlohmann::json()> leggi) {
    registraCampo(fondamenta::CampoOsservabile{nome, std::move(leggi), {}});
  };
  campo("stato", [this] { return nlohmann::json(stato().nome()); });
  campo("messaggio", [this] { return nlohmann::json(stato().messaggio); });
  campo("profilo", [this] {
    if (!profilo()) return nlohmann::json();
    const auto& u = profilo()->utente;
    return nlohmann::json{{"nome", u.nome}, {"cognome", u.cognome}, {"codiceReferral", u.codiceReferral}};
  });
  campo("identita", [this] {
    if (!identita()) return nlohmann::json();
    return nlohmann::json{{"email", identita()->email}, {"team", identita()->team}, {"ruolo", identita()->ruolo}};
  });
}

void AccountApp::impostaStato(Stato s) {
  if (stato_.imposta(std::move(s))) notificaCambio("stato");
}

// ---- start and rounds ----

void AccountApp::avvia(StoricoSQLite* storico) {
  storico_ = storico;
  auto io = shared_from_this();
  fondamenta::avvia(
      fondamenta::principale(),
      [io]() -> fondamenta::Compito<> {
        auto c = io->servizio().collegato();
        io->impostaStato(co_await std::move(c) ? Stato::collegato() : Stato::scollegato());
        auto g = io->giro();
        co_await std::move(g);
      },
      "account.avvio");
  giri_.annulla();
  std::weak_ptr<AccountApp> debole = io;
  giri_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole]() -> fondamenta::Compito<> {
        while (!fondamenta::annullato()) {
          auto attesa = fondamenta::dormi(kPasso);
          if (!co_await attesa) co_return;
          auto io = debole.lock();
          if (!io) co_return;
          if (fondamenta::orologioParete().adesso() - io->ultimoGiro_ >= kTraGiri) {
            auto g = io->giro();
            co_await std::move(g);
          }
        }
      },
      "account.giri");
}

fondamenta::Compito<void> AccountApp::caricaProfilo() {
  auto io = shared_from_this();
  std::optional<Profilo> p;
  std::optional<nlohmann::json> dati;
  try {
    auto c = servizio().chiama("GET", "/v1/io", std::nullopt, true);
    dati = co_await std::move(c);
    if (!dati->is_null()) {
      const auto& u = fondamenta::Json::campo<nlohmann::json>(*dati, "utente");
      p = Profilo{{fondamenta::Json::campo<std::string>(u, "nome"), fondamenta::Json::campo<std::string>(u, "cognome"),
                   fondamenta::Json::campo<std::string>(u, "codiceReferral")}};
    }
  } catch (const std::exception&) {
    p.reset();
  }
  if (profilo_.imposta(p)) notificaCambio("profilo");
  if (!p) co_return;
  // The identity: the user's own record in the team, or the profile's address without a team.
  try {
    auto t = servizio().chiama("GET", "/v1/team", std::nullopt, true);
    auto team = co_await std::move(t);
    Identita id;
    if (team.is_null()) {
      const auto& u = (*dati)["utente"];
      if (u.contains("email") && u["email"].is_string()) id.email = u["email"].get<std::string>();
    } else {
      id.team = fondamenta::Json::campo<std::string>(team, "nome");
      auto m = servizio().chiama("GET", "/v1/team/membri", std::nullopt, true);
      auto membri = co_await std::move(m);
      for (const auto& x : membri)
        if (x.is_object() && x.value("sonoIo", false)) {
          id.email = fondamenta::Json::campo<std::string>(x, "email");
          id.ruolo = fondamenta::Json::campo<std::string>(x, "ruolo");
        }
    }
    if (stato().caso == Stato::Caso::collegato && identita_.imposta(id)) notificaCambio("identita");
  } catch (const std::exception&) {
    // Shown as still loading; the next round tries again.
  }
}

fondamenta::Compito<void> AccountApp::giro() {
  auto io = shared_from_this();
  ultimoGiro_ = fondamenta::orologioParete().adesso();
  auto c = servizio().collegato();
  if (!co_await std::move(c)) {
    if (stato().caso == Stato::Caso::collegato) {
      impostaStato(Stato::scollegato());
      if (identita_.imposta(std::nullopt)) notificaCambio("identita");
    }
    co_return;
  }
  if (stato().caso == Stato::Caso::collegato) {
    auto p = caricaProfilo();
    co_await std::move(p);
  }
  auto s = sincronizza();
  co_await std::move(s);
  if (dopoIlGiro) {
    auto d = dopoIlGiro();
    co_await std::move(d);
  }
}

fondamenta::Compito<void> AccountApp::inviaConteggi() {
  auto io = shared_from_this();
  if (!storico_ || stato().caso != Stato::Caso::collegato) co_return;
  try {
    auto i = InvioStatistiche::invia(*storico_, servizio());
    co_await std::move(i);
  } catch (const std::exception& e) {
    registroAccountApp.info("conteggi non inviati: {}", descrizioneErrore(e));
  }
}

fondamenta::Compito<void> AccountApp::sincronizza() {
  auto io = shared_from_this();
  auto i = inviaConteggi();
  co_await std::move(i);
  bool cambiati = false;
  try {
    auto s = InvioStatistiche::scaricaCondivisi(servizio(), c_.dati);
    cambiati = co_await std::move(s);
  } catch (const std::exception& e) {
    registroAccountApp.info("condivisi non scaricati: {}", descrizioneErrore(e));
  }
  if (cambiati && alCambioCondivisi) alCambioCondivisi();
}

void AccountApp::dettaturaContata() {
  if (stato().caso != Stato::Caso::collegato || (invioInAttesa_ && !invioInAttesa_.finito())) return;
  std::weak_ptr<AccountApp> debole = shared_from_this();
  invioInAttesa_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole]() -> fondamenta::Compito<> {
        // An interrupted wait still leads to the upload.
        auto attesa = fondamenta::dormi(kRitardoInvio);
        (void)co_await attesa;
        if (auto io = debole.lock()) {
          auto i = io->inviaConteggi();
          co_await std::move(i);
        }
      },
      "account.invio");
}

// ---- sign-in ----

fondamenta::Compito<void> AccountApp::accedi() {
  auto io = shared_from_this();
  std::string indirizzo;
  try {
    indirizzo = servizio().indirizzoCollegamento();
  } catch (const std::exception& e) {
    impostaStato(Stato::errore(descrizioneErrore(e)));
    co_return;
  }
  impostaStato(Stato::collegamento());
  const auto mio = ++tentativo_;
  std::weak_ptr<AccountApp> debole = io;
  // xdg-open may start and then find no browser to hand the address to: the
  // wait ends there, instead of spinning until the give-up.
  auto nonAperto = [debole, mio](int codice) {
    fondamenta::principale().accoda([debole, mio, codice] {
      auto io = debole.lock();
      if (!io || io->tentativo_ != mio || io->stato().caso != Stato::Caso::collegamento) return;
      registroAccountApp.avviso("accesso: il browser non si è aperto (codice {})", codice);
      io->attesaBrowser_.annulla();
      io->impostaStato(Stato::errore(fondamenta::tr("Il browser non si apre")));
    });
  };
  if (!c_.apriBrowser || !c_.apriBrowser(indirizzo, nonAperto)) {
    impostaStato(Stato::errore(fondamenta::tr("Il browser non si apre")));
    co_return;
  }
  // The browser never says it was closed: a sign-in left unfinished is given up
  // as a cancelled one would be.
  attesaBrowser_.annulla();
  attesaBrowser_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole, mio]() -> fondamenta::Compito<> {
        auto attesa = fondamenta::dormi(kAttesaBrowser);
        if (!co_await attesa) co_return;
        auto io = debole.lock();
        if (!io || io->tentativo_ != mio || io->stato().caso != Stato::Caso::collegamento) co_return;
        auto c = io->servizio().collegato();
        const bool collegato = co_await std::move(c);
        if (io->tentativo_ != mio || io->stato().caso != Stato::Caso::collegamento) co_return;
        io->impostaStato(collegato ? Stato::collegato() : Stato::scollegato());
      },
      "account.browser");
}

void AccountApp::gestisciRitorno(std::string indirizzo) {
  auto io = shared_from_this();
  fondamenta::avvia(
      fondamenta::principale(),
      [io, indirizzo = std::move(indirizzo)]() -> fondamenta::Compito<> {
        if (Indirizzi::host(indirizzo) == std::optional<std::string>("accesso")) {
          auto c = io->completaAccesso(indirizzo);
          co_await std::move(c);
        } else {
          registroIgnoti.info("indirizzo sconosciuto: {}", fondamenta::privato(indirizzo));
        }
      },
      "account.ritorno");
}

fondamenta::Compito<void> AccountApp::completaAccesso(std::string indirizzo) {
  auto io = shared_from_this();
  ++tentativo_;
  attesaBrowser_.annulla();
  std::optional<std::string> errore;
  try {
    auto c = servizio().completaCollegamento(std::move(indirizzo));
    co_await std::move(c);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception& e) {
    auto* f = dynamic_cast<const fondamenta::Errore*>(&e);
    errore = f ? f->descrizione() : std::string(e.what());
    registroAccountApp.errore("accesso: {}", descrizioneErrore(e));
  }
  if (errore) {
    impostaStato(Stato::errore(*errore));
    co_return;
  }
  impostaStato(Stato::collegato());
  auto p = caricaProfilo();
  co_await std::move(p);
  auto s = sincronizza();
  co_await std::move(s);
}

fondamenta::Compito<void> AccountApp::esci() {
  auto io = shared_from_this();
  ++tentativo_;
  attesaBrowser_.annulla();
  auto e = servizio().esci();
  co_await std::move(e);
  if (profilo_.imposta(std::nullopt)) notificaCambio("profilo");
  if (identita_.imposta(std::nullopt)) notificaCambio("identita");
  impostaStato(Stato::scollegato());
}

std::string AccountApp::indirizzoPagina(const std::string& percorso) const {
  return Indirizzi::conPercorso(c_.indirizzoSito, percorso);
}

bool AccountApp::apriSito(const std::string& percorso, std::function<void(int)> nonAperto) {
  return c_.apriBrowser && c_.apriBrowser(indirizzoPagina(percorso), std::move(nonAperto));
}

void AccountApp::ferma() {
  giri_.annulla();
  invioInAttesa_.annulla();
  attesaBrowser_.annulla();
}

}  // namespace nucleo
