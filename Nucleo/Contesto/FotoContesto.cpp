// The dictation snapshot: gathered off the caller's executor, handed back when the
// gathering ends or when the cap expires, whichever comes first.
#include <unistd.h>

#include "Cervello/Contesto/Contesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Contesto/FuocoDavanti.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo {

using piattaforma::ElementoAX;

Contesto::Contesto(std::shared_ptr<piattaforma::Accessibilita> ax, FonteApp app, std::shared_ptr<AlberoAX> albero)
    : ax_(std::move(ax)), app_(std::move(app)), albero_(std::move(albero)) {}

std::optional<AppAttiva> Contesto::primoPiano() const { return app_.primoPiano ? app_.primoPiano() : std::nullopt; }

std::optional<AppAttiva> Contesto::perPid(std::int32_t pid) const {
  return app_.perPid ? app_.perPid(pid) : std::nullopt;
}

bool Contesto::eCampoProtetto(const std::optional<std::string>& ruolo, const std::optional<std::string>& sottoruolo) {
  return ruolo == "AXSecureTextField" || sottoruolo == "AXSecureTextField";
}

bool Contesto::nonDaLeggere(piattaforma::Accessibilita& ax, const piattaforma::ElementoAX& e) {
  auto ruolo = ax.ruolo(e);
  return !ruolo || eCampoProtetto(ruolo, ax.sottoruolo(e));
}

fondamenta::Compito<FotoContesto> Contesto::fotografa(fondamenta::Durata tetto) {
  auto io = shared_from_this();
  return Raccolta::entro("Contesto.fotografa", tetto, [io](Raccolta& r) {
    io->raccogli(r);
    return true;
  });
}

fondamenta::Compito<cervello::ContestoDettatura> Contesto::dettatura(fondamenta::Durata tetto) {
  auto compito = fotografa(tetto);
  auto foto = co_await std::move(compito);
  co_return std::move(foto.dettatura);
}

void Contesto::raccogli(Raccolta& r) {
  using Foto = FotoContesto;
  auto registraApp = [&](const AppAttiva& a) {
    r.registra([&](Foto& f) {
      f.dettatura.bundleID = a.bundleID;
      f.dettatura.programma = a.programma;
      f.nomeApp = a.nome;
      f.pid = a.pid > 0 ? std::optional<std::int32_t>(a.pid) : std::nullopt;
    });
  };
  const auto davanti = primoPiano();
  if (davanti) {
    registraApp(*davanti);
    // Beside the snapshot, for the paste's shortcut (pausaPerScorciatoia).
    fondamenta::sfondo().accoda([io = shared_from_this(), a = *davanti] { io->conosciDavanti(a); });
  }
  if (!ax_->fidata()) return;
  if (davanti) albero_->sveglia(*davanti);
  r.registra([](Foto& f) { f.accessibilita = true; });
  ax_->impostaAttesa(attesaAX);
  if (r.chiusa()) return;

  auto pidNoto = [&] { return r.stato.con([](Raccolta::Stato& s) { return s.dato.pid; }); };
  // The field of the window in front: another program's element followed as the
  // focus is not its. Where no window names its process, the focused element may
  // belong to another process than the application in front (a panel, an input
  // method): the snapshot then describes the element's owner.
  auto fuoco = fuocoDavanti(*ax_, pidDavanti(davanti), ::getpid(), [&] { return !r.chiusa(); });
  ElementoAX el = fuoco.elemento;
  if (el && fuoco.pid && fuoco.pid != pidNoto()) {
    if (auto proprietario = perPid(*fuoco.pid)) {
      albero_->sveglia(*proprietario);
      registraApp(*proprietario);
    }
  }
  if (r.chiusa()) return;

  ElementoAX finestra = el ? ax_->finestra(el) : nullptr;
  if (!finestra) {
    if (auto p = pidNoto()) {
      if (r.chiusa()) return;
      finestra = ax_->finestraAttivaDi(*p);
    }
  }
  if (finestra) {
    if (r.chiusa()) return;
    if (auto titolo = ax_->titolo(finestra)) {
      r.stato.con([&](Raccolta::Stato& s) {
        if (s.chiusa) return;
        s.dato.dettatura.titoloFinestra = *titolo;
        s.dato.dettatura.paroleSchermo = cervello::Contesto::paroleTitolo(*titolo, s.dato.nomeApp);
      });
    }
  }
  if (!el) return;

  if (r.chiusa()) return;
  auto ruolo = ax_->ruolo(el);
  if (r.chiusa()) return;
  auto sottoruolo = ax_->sottoruolo(el);
  const bool protetto = eCampoProtetto(ruolo, sottoruolo);
  r.registra([&](Foto& f) {
    f.ruolo = ruolo;
    f.sottoruolo = sottoruolo;
    f.dettatura.campoProtetto = protetto;
  });
  // Nothing more is asked of a password field.
  if (protetto) return;

  if (r.chiusa()) return;
  if (auto m = ax_->valoreScrivibile(el)) r.registra([&](Foto& f) { f.modificabile = *m; });
  if (r.chiusa()) return;
  const auto sel = ax_->intervalloSelezionato(el);
  if (!sel || sel->posizione < 0 || sel->lunghezza < 0) return;
  r.registra([&](Foto& f) { f.dettatura.lunghezzaSelezione = sel->lunghezza; });
  if (r.chiusa()) return;

  // The text around the cursor: a few small pieces, or, when they cannot be had,
  // the whole value cut with the same limits.
  cervello::Contesto::TestoIntorno intorno;
  bool fatto = false;
  if (auto n = ax_->numeroCaratteri(el)) {
    const auto pezzi = cervello::Contesto::pezzi(sel->posizione, sel->lunghezza, *n, limiteIntorno);
    std::vector<std::string> testi;
    bool tutti = true;
    for (const auto& i : pezzi.intervalli()) {
      if (r.chiusa()) {
        tutti = false;
        break;
      }
      if (i.lunghezza == 0) {
        testi.emplace_back();
        continue;
      }
      auto t = ax_->testoPerIntervallo(el, {i.posizione, i.lunghezza});
      if (!t) {
        tutti = false;
        break;
      }
      testi.push_back(std::move(*t));
    }
    if (tutti) {
      intorno = cervello::Contesto::TestoIntorno::daPezzi(testi, pezzi);
      fatto = true;
    }
  }
  if (!fatto && !r.chiusa()) {
    if (auto v = ax_->valore(el))
      intorno = cervello::Contesto::testoIntorno(*v, sel->posizione, sel->lunghezza, limiteIntorno);
  }
  r.registra([&](Foto& f) {
    f.dettatura.testoPrima = intorno.prima;
    f.dettatura.selezione = intorno.selezione;
    f.dettatura.testoDopo = intorno.dopo;
  });
}

namespace {
// The text without any white space or line break.
std::string senzaSpazi(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::string_view c : fondamenta::testo::Caratteri(s))
    if (!fondamenta::testo::eSpazio(c) && !fondamenta::testo::eACapo(c)) r += c;
  return r;
}
}  // namespace

fondamenta::Compito<bool> Contesto::verificaArrivo(std::string incollato) {
  auto compito = fotografa(tettoPredefinito);
  auto foto = co_await std::move(compito);
  if (!foto.dettatura.testoPrima) co_return false;
  const std::string coda = senzaSpazi(incollato);
  const auto cercata = fondamenta::testo::suffissoCaratteri(coda, codaArrivo);
  if (cercata.empty()) co_return false;
  co_return fondamenta::testo::finisceCon(senzaSpazi(*foto.dettatura.testoPrima), cercata);
}

}  // namespace nucleo
