/*
 * Answers accessibility queries from nodes and maps that the test fills in, and logs the calls.
 * Queries about an element go through `n`, which logs the name by `passo` and finds the node; the
 * others that are logged call `passo` directly. `passo` may move the test's clock before the
 * answer is read, so a callback that changes the tree changes the answer of the call in progress.
 * `fidata` and `impostaAttesa` are neither logged nor charged.
 */
#pragma once
// An accessibility layer over an in-memory tree. Every call is counted by name and
// may cost virtual time (the test advances its clock from inside the call, so the
// timers of a cap fire while the call is "running").
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "Fondamenta/Testo/Utf8.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo::prova {

// An empty optional or null link is what the layer answers for an attribute the element does not
// give.
struct NodoProva : piattaforma::NodoAccessibile {
  std::optional<std::int32_t> pid;
  std::optional<std::string> ruolo, sottoruolo, titolo, descrizione, indirizzo;
  std::optional<bool> scrivibile;
  bool antenato = false;
  // Also decides `cursore`: a range of length zero still counts as a caret, an unset one does not.
  std::optional<piattaforma::IntervalloTesto> selezione;
  std::optional<std::string> testo;
  std::optional<std::string> testoSelezionato;
  // `valore` ignores this flag and still gives the whole text.
  bool senzaPezzi = false;  // no character count and no text by range
  // These links own their targets, so nodes that point at each other in a ring keep each other
  // alive.
  std::shared_ptr<NodoProva> finestra, genitore;
};

inline std::shared_ptr<NodoProva> nodo() { return std::make_shared<NodoProva>(); }

class AccessibilitaProva : public piattaforma::Accessibilita {
 public:
  using Nodo = std::shared_ptr<NodoProva>;
  bool fidata_ = true;
  Nodo fuoco;
  // Keyed by process id; a process with no entry gets a null element.
  std::map<std::int32_t, Nodo> fuocoDi, finestraDi;
  // Starts as known to be off; without a value, the state cannot be read.
  std::optional<bool> alberi = false;
  // When false, `accendiAlberi` still records the request in `accensioni` but leaves `alberi` as
  // it was.
  bool accensioneRiesce = true;
  std::vector<bool> accensioni;
  std::vector<std::string> chiamate;
  std::optional<fondamenta::Durata> attesa;
  // Virtual time each call takes, by name; `avanza` moves the test's clock.
  std::map<std::string, fondamenta::Durata> costo;
  // While this is unset, the entries in `costo` have no effect.
  std::function<void(fondamenta::Durata)> avanza;

  bool fidata() override { return fidata_; }
  void impostaAttesa(fondamenta::Durata d) override { attesa = d; }
  // `passo` returns true in every case; the condition only makes the logging and the clock come
  // before `fuoco` is read.
  piattaforma::ElementoAX elementoAFuoco() override { return passo("elementoAFuoco") ? fuoco : nullptr; }
  piattaforma::ElementoAX elementoAFuocoDi(std::int32_t pid) override {
    passo("elementoAFuocoDi");
    auto i = fuocoDi.find(pid);
    return i == fuocoDi.end() ? nullptr : i->second;
  }
  std::optional<std::int32_t> pid(const piattaforma::ElementoAX& e) override { return n(e, "pid")->pid; }
  // Identity is the node's address, not its content, and two null elements are not the same
  // element.
  bool stessoElemento(const piattaforma::ElementoAX& a, const piattaforma::ElementoAX& b) override {
    passo("stessoElemento");
    return a && a == b;
  }
  piattaforma::ElementoAX finestra(const piattaforma::ElementoAX& e) override { return n(e, "finestra")->finestra; }
  piattaforma::ElementoAX finestraAttivaDi(std::int32_t pid) override {
    passo("finestraAttivaDi");
    auto i = finestraDi.find(pid);
    return i == finestraDi.end() ? nullptr : i->second;
  }
  piattaforma::ElementoAX genitore(const piattaforma::ElementoAX& e) override { return n(e, "genitore")->genitore; }
  std::optional<std::string> titolo(const piattaforma::ElementoAX& e) override { return n(e, "titolo")->titolo; }
  std::optional<std::string> descrizione(const piattaforma::ElementoAX& e) override {
    return n(e, "descrizione")->descrizione;
  }
  std::optional<std::string> ruolo(const piattaforma::ElementoAX& e) override { return n(e, "ruolo")->ruolo; }
  std::optional<std::string> sottoruolo(const piattaforma::ElementoAX& e) override {
    return n(e, "sottoruolo")->sottoruolo;
  }
  std::optional<bool> valoreScrivibile(const piattaforma::ElementoAX& e) override {
    return n(e, "valoreScrivibile")->scrivibile;
  }
  bool antenatoModificabile(const piattaforma::ElementoAX& e) override {
    return n(e, "antenatoModificabile")->antenato;
  }
  std::optional<std::string> indirizzo(const piattaforma::ElementoAX& e) override {
    return n(e, "indirizzo")->indirizzo;
  }
  bool cursore(const piattaforma::ElementoAX& e) override { return n(e, "cursore")->selezione.has_value(); }
  std::optional<piattaforma::IntervalloTesto> intervalloSelezionato(const piattaforma::ElementoAX& e) override {
    return n(e, "intervalloSelezionato")->selezione;
  }
  std::optional<std::int64_t> numeroCaratteri(const piattaforma::ElementoAX& e) override {
    auto* x = n(e, "numeroCaratteri");
    if (x->senzaPezzi || !x->testo) return std::nullopt;
    // Counts UTF-16 units, not bytes or code points: "è" is 1 and an emoji outside the basic plane
    // is 2.
    return fondamenta::testo::aUnicodeString(*x->testo).length();
  }
  std::optional<std::string> testoPerIntervallo(const piattaforma::ElementoAX& e,
                                                piattaforma::IntervalloTesto r) override {
    auto* x = n(e, "testoPerIntervallo");
    if (x->senzaPezzi || !x->testo) return std::nullopt;
    auto u = fondamenta::testo::aUnicodeString(*x->testo);
    // The range becomes a start and an end, and the end is cut to the text. For "ciao" with
    // position 2 and length 10, the end goes from 12 to 4 and the result is "ao".
    const auto da = static_cast<std::int32_t>(r.posizione), a = static_cast<std::int32_t>(r.posizione + r.lunghezza);
    return fondamenta::testo::daUnicodeString(u, da, std::min(a, u.length()));
  }
  std::optional<std::string> valore(const piattaforma::ElementoAX& e) override { return n(e, "valore")->testo; }
  std::optional<std::string> testoSelezionato(const piattaforma::ElementoAX& e) override {
    return n(e, "testoSelezionato")->testoSelezionato;
  }
  std::optional<bool> alberiAccesi() override {
    passo("alberiAccesi");
    return alberi;
  }
  bool accendiAlberi(bool acceso) override {
    passo("accendiAlberi");
    accensioni.push_back(acceso);
    if (accensioneRiesce) alberi = acceso;
    return accensioneRiesce;
  }

  // The processes listening was suspended for, in order, the holds alive, and
  // what runs when one goes.
  std::vector<std::int32_t> sospesoPer;
  // Shared with the holds, so one that outlives this object can still lower the count.
  std::shared_ptr<int> sospensioniVive = std::make_shared<int>(0);
  std::function<void()> allaRipresa;
  std::unique_ptr<piattaforma::AscoltoSospeso> sospendiAscolto(std::int32_t pid) override {
    passo("sospendiAscolto");
    sospesoPer.push_back(pid);
    struct Tenuta : piattaforma::AscoltoSospeso {
      std::shared_ptr<int> vive;
      std::function<void()> fine;
      ~Tenuta() override {
        // The count drops before the callback runs, so the callback sees only the holds that
        // remain.
        --*vive;
        if (fine) fine();
      }
    };
    auto t = std::make_unique<Tenuta>();
    t->vive = sospensioniVive;
    // Copied now: a later change to `allaRipresa` affects only later holds.
    t->fine = allaRipresa;
    ++*sospensioniVive;
    return t;
  }

  int conta(const std::string& nome) const {
    int k = 0;
    for (auto& c : chiamate) k += c == nome;
    return k;
  }

 private:
  // Logs the name before moving the clock, so a timer that fires inside `avanza` already finds
  // this call in `chiamate`. A name without a cost takes no time.
  bool passo(const std::string& nome) {
    chiamate.push_back(nome);
    if (auto i = costo.find(nome); i != costo.end() && avanza) avanza(i->second);
    return true;
  }
  NodoProva* n(const piattaforma::ElementoAX& e, const std::string& nome) {
    passo(nome);
    // A null or foreign element reads as this blank node, so callers need no null check and answer
    // with empty values. It is shared by all instances and must stay unwritten.
    static NodoProva vuoto;
    auto* x = dynamic_cast<NodoProva*>(e.get());
    return x ? x : &vuoto;
  }
};

}  // namespace nucleo::prova
