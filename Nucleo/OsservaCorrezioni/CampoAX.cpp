#include "Nucleo/OsservaCorrezioni/CampoAX.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Contesto/FuocoDavanti.hpp"

namespace nucleo {

using piattaforma::ElementoAX;

namespace {

// A range read of zero units is the empty text, without asking the application.
std::optional<std::string> testoIntervallo(piattaforma::Accessibilita& ax, const ElementoAX& e, std::int64_t inizio,
                                           std::int64_t lunghezza) {
  if (lunghezza < 1) return std::string();
  return ax.testoPerIntervallo(e, {inizio, lunghezza});
}

}  // namespace

CampoAX::CampoAX(ElementoAX elemento, Sistema sistema, std::shared_ptr<fondamenta::Seriale> coda)
    : elemento_(std::move(elemento)), sistema_(std::move(sistema)), coda_(std::move(coda)) {}

CampoAX::~CampoAX() = default;

const std::unordered_set<std::string>& CampoAX::ruoliTesto() {
  static const std::unordered_set<std::string> s{"AXTextArea", "AXTextField", "AXComboBox", "AXSecureTextField"};
  return s;
}

bool CampoAX::protetto(piattaforma::Accessibilita& ax, const ElementoAX& e) {
  return Contesto::nonDaLeggere(ax, e);
}

fondamenta::Compito<std::shared_ptr<CampoAX>> CampoAX::apri(Sistema sistema, std::optional<std::string> bundleID,
                                                            std::unordered_set<std::string> escluse) {
  auto coda = std::make_shared<fondamenta::Seriale>(etichettaCoda);
  auto attesa = fondamenta::sospendi<std::shared_ptr<CampoAX>>(
      "apri(bundleID:escluse:)",
      [sistema = std::move(sistema), bundleID = std::move(bundleID), escluse = std::move(escluse),
       coda](fondamenta::Continuazione<std::shared_ptr<CampoAX>> c) mutable {
        auto* esecutore = coda.get();
        esecutore->accoda([c, sistema = std::move(sistema), bundleID = std::move(bundleID),
                           escluse = std::move(escluse), coda = std::move(coda)]() mutable {
          std::shared_ptr<CampoAX> campo;
          try {
            campo = apriOra(sistema, bundleID, escluse, std::move(coda));
          } catch (...) {
            // An accessibility failure is a field that cannot be opened.
          }
          c.riprendi(std::move(campo));
        });
      });
  co_return co_await std::move(attesa);
}

piattaforma::ElementoAX CampoAX::fuoco(const Sistema& s) {
  // The layer knows the focus from the events since it started: a field that
  // had it before (a text view the user was already typing in when Velanto
  // started) is found in the frontmost application's active window; one that
  // another program's window took since is not the field.
  const auto davanti = s.pidDavanti ? s.pidDavanti() : std::nullopt;
  if (davanti && *davanti == s.pidProprio) return nullptr;
  return fuocoDavanti(*s.ax, davanti, s.pidProprio).elemento;
}

std::shared_ptr<CampoAX> CampoAX::apriOra(const Sistema& s, const std::optional<std::string>& bundleID,
                                          const std::unordered_set<std::string>& escluse,
                                          std::shared_ptr<fondamenta::Seriale> coda) {
  auto& ax = *s.ax;
  if (!ax.fidata()) return nullptr;
  if (bundleID && escluse.count(*bundleID)) return nullptr;
  ax.impostaAttesa(attesaMessaggi);
  auto f = fuoco(s);
  if (!f) return nullptr;
  const auto pid = ax.pid(f);
  if (!pid || *pid == s.pidProprio) return nullptr;
  if (s.bundlePerPid) {
    if (auto app = s.bundlePerPid(*pid); app && escluse.count(*app)) return nullptr;
  }
  // A password field is never read.
  if (protetto(ax, f)) return nullptr;
  if (!ax.numeroCaratteri(f) && !ax.valore(f)) return nullptr;
  return std::make_shared<CampoAX>(std::move(f), s, std::move(coda));
}

fondamenta::Compito<LetturaCampo> CampoAX::leggi() {
  auto io = shared_from_this();
  auto attesa = fondamenta::sospendi<LetturaCampo>("leggi()", [io](fondamenta::Continuazione<LetturaCampo> c) {
    io->coda_->accoda([io, c] {
      LetturaCampo r;
      try {
        r = io->leggiOra();
      } catch (...) {
        r = LetturaCampo::illeggibile();
      }
      c.riprendi(std::move(r));
    });
  });
  co_return co_await std::move(attesa);
}

LetturaCampo CampoAX::leggiOra() {
  auto& ax = *sistema_.ax;
  // A fresh handle each time: the layer reads an element's text once per handle.
  auto f = fuoco(sistema_);
  if (!f) return LetturaCampo::illeggibile();
  if (!ax.stessoElemento(f, elemento_)) {
    if (auto v = riaggancia(f)) return LetturaCampo::ricreato(std::move(*v));
    return LetturaCampo::altroCampo();
  }
  const auto& el = f;
  // A role that cannot be read now (a busy application) is a failed reading, and
  // nothing is read; only a field that says it is a password one ends the watch.
  const auto ruolo = ax.ruolo(el);
  if (!ruolo) return LetturaCampo::illeggibile();
  if (Contesto::eCampoProtetto(ruolo, ax.sottoruolo(el))) return LetturaCampo::protetto();

  std::optional<piattaforma::IntervalloTesto> sel;
  bool selLetta = false;
  auto selezione = [&] {
    if (!selLetta) {
      sel = ax.intervalloSelezionato(el);
      selLetta = true;
    }
    return sel;
  };
  if (auto n = ax.numeroCaratteri(el); n && *n > limiteLungo) {
    if (auto r = selezione()) {
      const auto inizio = std::max<std::int64_t>(0, r->posizione - margine);
      const auto fine = std::min(r->posizione + r->lunghezza + margine, *n);
      if (auto s = testoIntervallo(ax, el, inizio, fine - inizio)) return LetturaCampo::testo(std::move(*s));
    }
  }
  auto v = ax.valore(el);
  if (!v) return LetturaCampo::illeggibile();
  if (fondamenta::testo::lunghezzaUtf16(*v) > limiteLungo) {
    if (auto r = selezione()) {
      const auto u = fondamenta::testo::aUnicodeString(*v);
      const std::int64_t l = u.length();
      const auto inizio = std::max<std::int64_t>(0, std::min(r->posizione, l) - margine);
      const auto fine = std::max(inizio, std::min(r->posizione + r->lunghezza + margine, l));
      const auto [da, a] =
          fondamenta::testo::allargaACaratteri(u, static_cast<std::int32_t>(inizio), static_cast<std::int32_t>(fine));
      return LetturaCampo::testo(fondamenta::testo::daUnicodeString(u, da, a));
    }
  }
  return LetturaCampo::testo(std::move(*v));
}

std::optional<std::string> CampoAX::riaggancia(const ElementoAX& candidato) {
  auto& ax = *sistema_.ax;
  const auto pidNostro = ax.pid(elemento_);
  const auto pidAltro = ax.pid(candidato);
  if (!pidNostro || !pidAltro || *pidNostro != *pidAltro) return std::nullopt;
  if (protetto(ax, candidato)) return std::nullopt;
  if (!ruoliTesto().count(ax.ruolo(candidato).value_or(""))) {
    if (ax.valoreScrivibile(candidato) != true) return std::nullopt;
  }
  auto v = ax.valore(candidato);
  if (!v) return std::nullopt;
  elemento_ = candidato;
  return v;
}

}  // namespace nucleo
