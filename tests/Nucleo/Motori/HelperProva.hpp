#pragma once
// A scripted speech service on the virtual clock: a launcher that makes fake
// children (scripted exits, ignored SIGTERM), and an HTTP session that answers for
// the child listening on the requested socket (health after a delay, token check,
// scripted handlers for the other paths). Every request is recorded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <variant>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace prova_voce {

using namespace std::chrono_literals;
using fondamenta::Compito;
using fondamenta::Durata;

class FiglioProva : public piattaforma::Processo {
 public:
  FiglioProva(int pid, std::function<void(int, int)> alTermine, bool ignoraTerm)
      : pid_(pid), alTermine_(std::move(alTermine)), ignoraTerm_(ignoraTerm) {}
  int pid() const override { return pid_; }
  std::optional<int> uscita() const override { return uscita_; }
  bool segnala(int s) override {
    if (uscita_) return false;
    segnali.push_back(s);
    if (s == SIGKILL || (s == SIGTERM && !ignoraTerm_)) esci(s);
    return true;
  }
  // The child ends: its code is readable at once, the callback follows (as from the
  // watcher thread).
  void esci(int codice) {
    if (uscita_) return;
    uscita_ = codice;
    if (alTermine_) alTermine_(pid_, codice);
  }
  std::vector<int> segnali;

 private:
  int pid_;
  std::optional<int> uscita_;
  std::function<void(int, int)> alTermine_;
  bool ignoraTerm_;
};

struct Comportamento {
  bool rifiutaLancio = false;                    // the spawn fails (missing file)
  std::optional<int> esceSubito;                 // exit code right after the launch
  std::optional<Durata> prontoDopo = Durata{0};  // health answers after this; nullopt: never
  int statoSalute = 200;
  std::string salute = R"({"pronto":true,"motore":"mlx","modello":"whisper-tiny.en"})";
  bool ignoraTerm = false;
};

struct Ricevuta {
  std::string metodo, percorso;
  std::optional<std::string> corpo;
  piattaforma::Intestazioni intestazioni;
  fondamenta::Istante quando;
};

struct Mondo {
  struct Figlio {
    std::shared_ptr<FiglioProva> processo;
    Comportamento c;
    fondamenta::Istante nato;
    std::string token;
  };
  std::deque<Comportamento> copione;  // one per launch; the default when empty
  std::vector<piattaforma::LancioProcesso> lanci;
  std::map<std::string, Figlio> figli;  // by socket
  std::vector<Ricevuta> ricevute;
  // Paths other than "/salute": the reply, or a throw. Run inside the request's task.
  std::function<Compito<piattaforma::RispostaRete>(Ricevuta)> gestore;

  std::vector<std::string> prese;  // of each launch: where its handed-down socket listens
  // Called at each launch, while the launch's descriptors are still open.
  std::function<void(const piattaforma::LancioProcesso&)> alLancio;
  // A test whose service never launched fails here, on its own, rather than
  // reading past an empty list (which stops the whole program).
  std::shared_ptr<FiglioProva> ultimo() { return figli.at(ultimaPresa()).processo; }
  std::string ultimoToken() const {
    if (lanci.empty()) {
      ADD_FAILURE() << "il servizio non è mai stato lanciato";
      return {};
    }
    return lanci.back().ambiente.at("VELANTO_VOCE_TOKEN");
  }
  std::string ultimaPresa() const {
    if (prese.empty()) {
      ADD_FAILURE() << "il servizio non è mai stato lanciato";
      return {};
    }
    return prese.back();
  }
  // The path of the listening local socket a launch hands down.
  static std::string presaDi(const piattaforma::LancioProcesso& l) {
    EXPECT_EQ(l.ereditati.size(), 1u);
    if (l.ereditati.empty()) return {};
    sockaddr_un a{};
    socklen_t n = sizeof a;
    int ascolta = 0;
    socklen_t m = sizeof ascolta;
    if (::getsockname(l.ereditati[0], reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sun_family != AF_UNIX ||
        ::getsockopt(l.ereditati[0], SOL_SOCKET, SO_ACCEPTCONN, &ascolta, &m) != 0 || !ascolta)
      return {};
    return a.sun_path;
  }
  int richiesteSalute() const {
    return static_cast<int>(
        std::count_if(ricevute.begin(), ricevute.end(), [](auto& r) { return r.percorso == "/salute"; }));
  }
};

class SessioneHelperProva : public piattaforma::Sessione {
 public:
  explicit SessioneHelperProva(Mondo& m) : m_(m) {}
  Compito<piattaforma::RispostaRete> esegui(piattaforma::RichiestaRete r) override {
    const std::string prefisso = "http://localhost/";
    EXPECT_TRUE(r.url.starts_with(prefisso)) << r.url;
    Ricevuta q{r.metodo, r.url.substr(prefisso.size() - 1), r.corpo, r.intestazioni, fondamenta::orologio().adesso()};
    m_.ricevute.push_back(q);
    auto it = m_.figli.find(r.presaLocale);
    if (it == m_.figli.end() || it->second.processo->uscita())
      throw piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::nonRaggiungibile, 7);
    auto& f = it->second;
    if (r.intestazione("X-Velanto") != f.token) co_return piattaforma::RispostaRete{401, {}, R"({"errore":"token"})"};
    if (q.percorso == "/salute") {
      if (!f.c.prontoDopo || fondamenta::orologio().adesso() < f.nato + *f.c.prontoDopo)
        throw piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::nonRaggiungibile, 7);
      co_return piattaforma::RispostaRete{f.c.statoSalute, {}, f.c.salute};
    }
    if (!m_.gestore) co_return piattaforma::RispostaRete{404, {}, R"({"errore":"sconosciuto"})"};
    auto g = m_.gestore(q);
    co_return co_await std::move(g);
  }

 private:
  Mondo& m_;
};

// An installed service in a temporary folder, a scripted world and the service on
// the virtual loop.
struct Banco : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria cartella;
  Mondo mondo;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<nucleo::ServizioVoce> servizio;
  int prossimoPid = 5000;

  Banco() {
    fondamenta::installaDestinazioneRegistro(registro);
    std::filesystem::create_directories(cartella / "risorse");
    std::filesystem::create_directories(cartella / "voce");
    scriviEseguibile(cartella / "risorse/velanto-voce");
    scriviEseguibile(cartella / "voce/velanto-voce");
    scriviSegno(R"({"versione":1,"motore":"mlx","macchina":"x86_64"})");
    auto percorsi = nucleo::ServizioVoce::Percorsi::crea(cartella / "risorse", cartella / "voce");
    EXPECT_TRUE(percorsi.has_value());
    nucleo::ServizioVoce::Dipendenze d;
    d.sessione = std::make_shared<SessioneHelperProva>(mondo);
    d.pidGenitore = 4242;
    d.lanciatore = [this](piattaforma::LancioProcesso l) -> std::shared_ptr<piattaforma::Processo> {
      mondo.lanci.push_back(l);
      if (mondo.alLancio) mondo.alLancio(l);
      mondo.prese.push_back(Mondo::presaDi(l));
      Comportamento c;
      if (!mondo.copione.empty()) {
        c = mondo.copione.front();
        mondo.copione.pop_front();
      }
      if (c.rifiutaLancio) throw piattaforma::ErroreProcesso::lancio(ENOENT);
      auto f = std::make_shared<FiglioProva>(prossimoPid++, l.alTermine, c.ignoraTerm);
      mondo.figli[mondo.prese.back()] = {f, c, fondamenta::orologio().adesso(), l.ambiente.at("VELANTO_VOCE_TOKEN")};
      if (c.esceSubito) f->esci(*c.esceSubito);
      return f;
    };
    servizio = nucleo::ServizioVoce::crea(*percorsi, std::move(d));
  }
  ~Banco() override {
    servizio.reset();
    fondamenta::installaDestinazioneRegistro(nullptr);
  }

  static void scriviEseguibile(const std::filesystem::path& p) {
    std::ofstream(p) << "#!/bin/sh\n";
    ::chmod(p.c_str(), 0755);
  }
  void scriviSegno(const std::string& testo) { std::ofstream(cartella / "voce/installato.json") << testo; }

  // Starts an operation of the service as a task of its own, without running it.
  fondamenta::Maniglia<void> lancia(std::function<Compito<void>(std::shared_ptr<nucleo::ServizioVoce>)> op) {
    return fondamenta::avvia(amb.principale(), [op, s = servizio]() -> Compito<> {
      auto c = op(s);
      co_await std::move(c);
    });
  }
  // Runs an operation of the service to its end; "" on success, else the error's text.
  std::string esito(std::function<Compito<void>(std::shared_ptr<nucleo::ServizioVoce>)> op, Durata massimo = 1h) {
    auto m = lancia(std::move(op));
    try {
      amb.completa(m, massimo);
      return "";
    } catch (const fondamenta::Errore& e) {
      return e.descrizione();
    }
  }
  std::string avvia() {
    return esito([](auto s) -> Compito<void> {
      auto a = s->avvia();
      co_await std::move(a);
    });
  }
  nucleo::ServizioVoce::Stato stato() {
    auto m = fondamenta::avvia(amb.principale(), [s = servizio]() -> Compito<nucleo::ServizioVoce::Stato> {
      auto c = s->stato();
      co_return co_await std::move(c);
    });
    return amb.completa(m);
  }
  // The connection, or the error's text.
  std::variant<nucleo::Collegamento, std::string> collegamento() {
    auto m = fondamenta::avvia(amb.principale(), [s = servizio]() -> Compito<nucleo::Collegamento> {
      auto c = s->collegamentoPronto();
      co_return co_await std::move(c);
    });
    try {
      return amb.completa(m);
    } catch (const fondamenta::Errore& e) {
      return e.descrizione();
    }
  }
};

}  // namespace prova_voce
