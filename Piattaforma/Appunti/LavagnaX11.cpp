// The clipboard of an X display: the selection, owned and served on a thread of
// its own, and the keepers of the user's items around it. At the end, what the
// program owns goes to a clipboard manager, else to a keeper process; the user's
// items the program writes over wait meanwhile with a keeper aside, which
// photographed them itself from their owner.
#include "Piattaforma/Appunti/LavagnaX11.hpp"

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Piattaforma/Appunti/TestoX11.hpp"

namespace piattaforma {
namespace appunti_x11 {
namespace {

// A keeper of the primary selection is told so by its last argument.
std::vector<std::string> comandoCustode(std::vector<std::string> custode, bool primaria) {
  if (primaria && !custode.empty()) custode.emplace_back(kCustodePrimaria);
  return custode;
}

}  // namespace

LavagnaX11::LavagnaX11(xcb_connection_t* c, xcb_screen_t* schermo, std::vector<std::string> custode, bool primaria)
    : sel_(std::make_unique<SelezioneX11>(c, schermo, primaria ? "PRIMARY" : "CLIPBOARD")),
      custodi_(*sel_, comandoCustode(std::move(custode), primaria)) {
  sel_->primaDiPrendere = [this](xcb_timestamp_t tempo) { custodi_.primaDiPrendere(tempo); };
  // Somebody else took the clipboard: the user's items a keeper holds aside are
  // no longer the ones to put back, unless it was that keeper.
  sel_->quandoPerso = [this] {
    custodi_.perso();
    // Whoever owns the clipboard now, the paste's keys are no longer ours to hold.
    sel_->chiudiFinestra();
    finestraSuBersaglio_ = false;
  };
  sel_->quandoIncollaUtente = [this] {
    incollatoDallUtente_ = true;
    fineBersaglio();
  };
  // The paste's target read it from the keeper that serves it now.
  sel_->quandoLettoAltrove = [this](std::uint32_t chi) {
    if (auto f = fornitoreAlCustode_.lock(); f && chi == clienteAlCustode_) f->lettoAltrove(chi);
  };
  custodi_.avvia();
}

LavagnaX11::~LavagnaX11() {
  sel_->filo().esegui([this] {
    consegnaAllaFine();
    // The keepers go before the selection's thread ends.
    sel_->primaDiPrendere = nullptr;
    sel_->quandoPerso = nullptr;
    sel_->quandoIncollaUtente = nullptr;
    sel_->quandoLettoAltrove = nullptr;
    sel_->quandoLettoDalBersaglio = nullptr;
    custodi_.quandoFinita(nullptr);
    nonRiprendere();
  });
}

void LavagnaX11::lasciaAllUscita() {
  sel_->filo().esegui([this] { consegnaAllaFine(); });
}

ElencoTipi LavagnaX11::tipi() {
  return sel_->filo().esegui([this] {
    custodi_.attendiCustode();
    return sel_->tipi();
  });
}

LetturaAppunti LavagnaX11::leggi(std::size_t elemento, const std::string& tipo, std::size_t massimo,
                                 std::optional<fondamenta::Istante> entro, std::uint32_t dalle) {
  return sel_->filo().esegui([&]() -> LetturaAppunti {
    custodi_.attendiCustode();
    if (elemento != 0) return {};
    return sel_->leggi(tipo, massimo, entro, dalle);
  });
}

std::vector<LetturaAppunti> LavagnaX11::leggiTutti(std::size_t elemento, const std::vector<std::string>& tipi,
                                                   std::size_t massimo, std::optional<fondamenta::Istante> entro,
                                                   std::uint32_t dalle) {
  return sel_->filo().esegui([&]() -> std::vector<LetturaAppunti> {
    custodi_.attendiCustode();
    if (elemento != 0) return std::vector<LetturaAppunti>(tipi.size());
    return sel_->leggiTutti(tipi, massimo, entro, dalle);
  });
}

std::optional<std::string> LavagnaX11::tipoRipetuto(const std::string& tipo,
                                                    const std::vector<std::string>& tipi) const {
  return testoRipetuto(tipo, tipi);
}

std::int64_t LavagnaX11::conteggio() {
  return sel_->filo().esegui([this] {
    custodi_.attendiCustode();
    sel_->proprietarioAttuale();
    return sel_->conteggio();
  });
}

std::int64_t LavagnaX11::scrivi(const std::vector<std::vector<TipoDati>>& elementi, bool dellUtente) {
  return sel_->filo().esegui([&] {
    custodi_.attendiCustode();
    // A copy the user asked for is their last one: the older items a keeper
    // holds are no longer the ones to put back.
    if (dellUtente) custodi_.congedaRiserva();
    fineBersaglio();
    nonRiprendere();
    ripristino_ = nullptr;
    return sel_->scrivi(elementi, !dellUtente);
  });
}

// Owned by us alone, the user's items would go with us, by a crash too: a keeper
// takes them, whether or not a clipboard manager runs (one that reads every
// owner keeps its own copy, not the clipboard: none puts it back at a crash).
// A keeper aside with a photograph holds other items than these.
std::int64_t LavagnaX11::restituisci(const std::vector<std::vector<TipoDati>>& elementi) {
  return sel_->filo().esegui([&] {
    custodi_.attendiCustode();
    custodi_.congedaRiserva();
    const auto r = sel_->scrivi(elementi);
    if (sel_->posseduto() && custodi_.conCustode()) custodi_.affidaAlCustode();
    return r;
  });
}

std::optional<Custodia> LavagnaX11::custodisci() {
  return sel_->filo().esegui([this]() -> std::optional<Custodia> {
    custodi_.attendiCustode();
    return custodi_.custodisci();
  });
}

void LavagnaX11::quandoCustodiaFinita(std::function<void(std::uint64_t id, const Custodia&)> f) {
  // From any thread, waiting for nothing.
  sel_->filo().accoda([this, f = std::move(f)]() mutable { custodi_.quandoFinita(std::move(f)); });
}

void LavagnaX11::restituisciCustodia(std::uint64_t id) {
  sel_->filo().esegui([&] {
    custodi_.attendiCustode();
    custodi_.restituisciCustodia(id);
  });
}

std::int64_t LavagnaX11::scriviPromessa(const std::vector<std::string>& promessi,
                                        std::shared_ptr<FornitoreAppunti> fornitore,
                                        const std::vector<TipoDati>& fissi) {
  return sel_->filo().esegui([&] {
    custodi_.attendiCustode();
    Posseduto p = Posseduto::daTipi(fissi);
    p.promessi = promessi;
    p.fornitore = std::move(fornitore);
    p.nostro = true;
    fineBersaglio();
    nonRiprendere();
    incollatoDallUtente_ = false;
    ripristino_ = nullptr;
    return sel_->prendi(std::move(p));
  });
}

void LavagnaX11::incollaInviato(fondamenta::Istante dal, fondamenta::Istante fino,
                                std::optional<std::uint32_t> cliente, fondamenta::Durata quiete,
                                std::function<void()> ripristina) {
  // From any thread, waiting for nothing: in order with what the paste asks of
  // the clipboard next.
  sel_->filo().accoda([this, dal, fino, cliente, quiete, ripristina = std::move(ripristina)]() mutable {
    // The window opened ahead of the shortcut stays: it holds the keys since.
    fineBersaglio(true);
    incollatoDallUtente_ = false;
    ripristino_ = std::move(ripristina);
    if (!cliente || sel_->rotta() || fondamenta::orologio().adesso() >= fino) sel_->chiudiFinestra();
    if (cliente && !sel_->rotta() && fondamenta::orologio().adesso() < fino) {
      SelezioneX11::FinestraIncolla f;
      f.cliente = *cliente;
      f.fino = fino;
      f.quiete = quiete;
      f.dal = dal;
      f.concludi = [this] { ripristinoOra(); };
      sel_->apriFinestra(std::move(f));
      // Should the program end before the restore, the keeper aside serves
      // the target and holds the user's keys in its place.
      const auto& aperta = sel_->finestraIncolla();
      if (aperta && custodi_.conCustode() && sel_->posseduto() && sel_->posseduto()->nostro) {
        sel_->quandoLettoDalBersaglio = [this](bool anticipa) { custodi_.lettoDalBersaglio(anticipa); };
        custodi_.perLaFine(*cliente, sel_->posseduto()->tuttiIDati(), fino, aperta->letture, aperta->anticipa);
      }
    }
    ascolta(fino);
  });
}

void LavagnaX11::ripristinoOra() {
  if (auto f = std::exchange(ripristino_, nullptr)) f();
}

void LavagnaX11::incolloConcluso() {
  ripristino_ = nullptr;
  if (!finestraSuBersaglio_) sel_->chiudiFinestra();
}

Lavagna::TastiInviati LavagnaX11::premiETrattieni(const std::vector<SequenzaTasti>& strade, fondamenta::Istante fino) {
  return sel_->filo().esegui([&] { return sel_->premiEPrendi(strade, fino); });
}

void LavagnaX11::lasciaITasti() {
  // After what was asked of this clipboard before (a restore under way).
  sel_->filo().esegui([this] {
    sel_->chiudiFinestra();
    finestraSuBersaglio_ = false;
  });
}

void LavagnaX11::lettoAltrove(std::uint32_t cliente) {
  sel_->filo().accoda([this, cliente] { sel_->lettoAltrove(cliente); });
}

void LavagnaX11::riprendiDopoIlBersaglio() {
  sel_->bersaglio.reset();
  finestraSuBersaglio_ = false;
  nonRiprendere();
  auto riprendi = [this] {
    if (sel_->posseduto() && !sel_->posseduto()->nostro && !sel_->rotta()) {
      Posseduto p = *sel_->posseduto();
      sel_->prendi(std::move(p));
    }
  };
  // A key of the user's waits for it; else the target's paste settles first
  // (kAssestamento), unless something else is written meanwhile.
  if (sel_->tastoTrattenuto()) {
    riprendi();
    return;
  }
  riprendi_ = sel_->filo().ripeti(kAssestamento, [this, riprendi] {
    nonRiprendere();
    riprendi();
  });
}

void LavagnaX11::nonRiprendere() {
  if (riprendi_) sel_->filo().annullaTimer(*riprendi_);
  riprendi_.reset();
}

void LavagnaX11::serbaPerBersaglio(std::uint32_t cliente, const std::vector<std::string>& promessi,
                                   std::shared_ptr<FornitoreAppunti> fornitore, const std::vector<TipoDati>& fissi,
                                   fondamenta::Istante fino) {
  sel_->filo().esegui([&] {
    // The user pasted by themselves since our shortcut: the target's reads
    // from then on are theirs.
    if (incollatoDallUtente_) return;
    if (fondamenta::orologio().adesso() >= fino || sel_->rotta()) {
      fineBersaglio();
      return;
    }
    // The user's key into the target waits for this very restore: the target
    // has read its paste, and its reads from now on are the user's.
    auto& finestra = sel_->finestraIncolla();
    if (finestra && sel_->tastoTrattenuto() && !sel_->tastoAltrove()) return;
    // The target has read the paste as its kind reads one: its window ends
    // here, and its later reads are the user's.
    if (finestra && finestra->cliente == cliente && sel_->bersaglioHaLetto()) return;
    Posseduto p = Posseduto::daTipi(fissi);
    p.promessi = promessi;
    p.fornitore = std::move(fornitore);
    p.nostro = true;
    if (sel_->posseduto()) p.tempo = sel_->posseduto()->tempo;
    const std::uint32_t letture = finestra ? finestra->letture : 0;
    const bool anticipa = finestra && finestra->anticipa;
    custodi_.bersaglio(cliente, p.tuttiIDati(), fino, letture, anticipa);
    fornitoreAlCustode_ = p.fornitore;
    clienteAlCustode_ = cliente;
    sel_->bersaglio = SelezioneX11::Bersaglio{cliente, std::move(p), fino};
    if (finestra && finestra->cliente == cliente) {
      if (custodi_.conCustode()) {
        // The keeper that takes the clipboard holds the user's keys from now
        // on, and hears them: a key its grab holds is no paste of the user's
        // by themselves here.
        sel_->chiudiFinestra();
        sel_->ascoltaIncollaUtente(false);
      } else {
        sel_->finestraAlBersaglio([this] { riprendiDopoIlBersaglio(); });
        finestraSuBersaglio_ = true;
      }
    }
    if (!scadenzaBersaglio_) ascolta(fino);
  });
}

void LavagnaX11::ascolta(fondamenta::Istante fino) {
  const auto ora = fondamenta::orologio().adesso();
  if (ora >= fino || sel_->rotta()) return;
  sel_->ascoltaIncollaUtente(true);
  scadenzaBersaglio_ = sel_->filo().ripeti(fino - ora, [this] {
    // A key of the user's held at the end: the window gives the user's copy back first.
    if (sel_->tastoTrattenuto()) sel_->controllaFinestra();
    fineBersaglio();
  });
}

void LavagnaX11::fineBersaglio(bool tieniAnticipata) {
  if (scadenzaBersaglio_) sel_->filo().annullaTimer(*scadenzaBersaglio_);
  scadenzaBersaglio_.reset();
  sel_->bersaglio.reset();
  if (!tieniAnticipata || !sel_->anticipata()) sel_->chiudiFinestra();
  finestraSuBersaglio_ = false;
  sel_->ascoltaIncollaUtente(false);
  custodi_.fineBersaglio();
}

std::optional<std::string> LavagnaX11::testo(std::uint32_t perFinestra, std::size_t massimo) {
  auto l = leggiTesto(perFinestra, massimo);
  if (l.esito != LetturaAppunti::Esito::letto) return std::nullopt;
  return std::move(l.dati);
}

LetturaAppunti LavagnaX11::leggiTesto(std::uint32_t perFinestra, std::size_t massimo) {
  return sel_->filo().esegui([&]() -> LetturaAppunti {
    custodi_.attendiCustode();
    return sel_->leggi(kTesto, massimo, fondamenta::orologio().adesso() + kFoto, XCB_CURRENT_TIME, perFinestra);
  });
}

void LavagnaX11::esitoLettura(std::uint32_t perFinestra, bool preso) {
  sel_->filo().esegui([&] { sel_->esitoLettura(perFinestra, preso); });
}

std::optional<std::string> LavagnaX11::testoSelezione() {
  return sel_->filo().esegui([this]() -> std::optional<std::string> {
    auto l = sel_->leggiPrimaria(kTesto, 10u << 20, fondamenta::orologio().adesso() + kFoto);
    if (l.esito != LetturaAppunti::Esito::letto) return std::nullopt;
    return std::move(l.dati);
  });
}

std::string LavagnaX11::tipoTesto() const { return kTesto; }
std::string LavagnaX11::tipoHTML() const { return kHTML; }
// The hint clipboard managers on Linux read to leave an item out of their history.
std::vector<TipoDati> LavagnaX11::marcatoriSistema() const { return {{"x-kde-passwordManagerHint", "secret"}}; }

// What the program still owns would go with it: a clipboard manager, when one
// runs, is asked to keep it (the freedesktop SAVE_TARGETS convention); without
// one, or when it declines, a keeper process of ours takes it over. The user's
// items a keeper holds (or is to take back) go to the manager from that keeper.
// The primary selection has no manager: a keeper keeps it.
void LavagnaX11::consegnaAllaFine() {
  custodi_.attendiCustode();
  custodi_.lasciaIlPronto();
  if (custodi_.consegnaAllaFine()) rimessiDopo_ = true;
  if (!sel_->posseduto() || sel_->rotta() || sel_->proprietarioAttuale() != sel_->finestra()) return;
  if (rimessiDopo_ && sel_->posseduto()->nostro) return;
  if (sel_->consegnaAlGestore().preso) return;
  // Not kept whole by a manager: kept as with none, unless somebody copied meanwhile.
  if (!sel_->posseduto()) return;
  custodi_.affidaAlCustode();
  custodi_.attendiCustode();
}

}  // namespace appunti_x11

namespace {

std::unique_ptr<Lavagna> lavagnaDelDisplay(std::vector<std::string> custode, bool primaria) {
  auto x = x11::connetti();
  if (!x)
    throw fondamenta::Errore(
        fondamenta::tr("Gli appunti richiedono una sessione X11: nessun display X raggiungibile."));
  return std::make_unique<appunti_x11::LavagnaX11>(x->c, x->schermo, std::move(custode), primaria);
}

}  // namespace

std::unique_ptr<Lavagna> creaLavagnaX11(std::vector<std::string> custode) { return lavagnaDelDisplay(std::move(custode), false); }

std::unique_ptr<Lavagna> creaPrimariaX11(std::vector<std::string> custode) { return lavagnaDelDisplay(std::move(custode), true); }

}  // namespace piattaforma
