/*
 * Reads, shows and edits the user's own glossary, and hosts the learnt words in the same list of
 * rows. An edit reads the file again through `leggi`, changes that copy and hands it to `salva`,
 * which writes it, updates the rows and asks for the dictation glossary to be reloaded. That
 * reload can come back through the `segui` subscription into `rileggi`, which compares before
 * touching the list. `personali_` mirrors the leading rows of `righe_`, so row positions are
 * computed from its size. Text properties change first and `cambiata` follows.
 */
#include "Velanto/Hub/VistaGlossarioPersonale.hpp"

#include <QPointer>
#include <QUrl>

#include <fmt/format.h>

#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Cervello/Glossario/Importa.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Fondamenta/Errore.hpp"
#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/ContestoHub.hpp"
#include "Velanto/Hub/SceltaFile.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {

using cervello::DescrizioneErrore::descrivi;

namespace {

QString qsG(const std::string& s) { return QString::fromStdString(s); }

// Why a chosen file imports nothing: refused as it was read, no entry in it, or
// too few to be a list of terms.
std::optional<std::string> rifiutoGlossario(const SceltaFile::Letto& letto,
                                            const cervello::Importa::Esito<cervello::VoceGlossario>& esito) {
  // The refusal met while reading comes first: the importer was run on the text anyway, and
  // finding no terms there would hide the real reason.
  if (!letto.rifiuto.empty()) return fondamenta::tr("File non importato, niente è cambiato: ") + letto.rifiuto;
  if (esito.voci.empty()) return fondamenta::tr("Nel file non ho trovato termini da importare.");
  if (!cervello::Importa::quasiNullaDaUsare(esito)) return std::nullopt;
  const auto usabili = cervello::Importa::usabili(esito);
  // Both numbers are passed to either sentence and picked by position, so the singular one can use
  // {1} alone: 1 usable entry in 40 lines gives "solo 1 termine su 40 righe".
  return fmt::format(fmt::runtime(usabili == 1 ? fondamenta::tr("File non importato, niente è cambiato: ho "
                                                                "riconosciuto solo 1 termine su {1} righe.")
                                               : fondamenta::tr("File non importato, niente è cambiato: ho "
                                                                "riconosciuto solo {0} termini su {1} righe.")),
                     usabili, cervello::Importa::lette(esito));
}

}  // namespace

// `c` is moved into `c_` first, and `imparate_` is then built from `c_`; this relies on `c_` being
// declared before it. The role names given to `righe_` fix the order of values in each row built
// below.
VistaGlossarioPersonale::VistaGlossarioPersonale(Collaboratori c, QObject* genitore)
    : QObject(genitore),
      c_(std::move(c)),
      imparate_({c_.fileImparate, c_.cestino, c_.caricaGlossario}),
      righe_({"tipo", "testo", "dettaglio", "nelPrompt", "coppia", "da", "a"}) {
  // The subscription hears of every setting, so it filters by name before announcing a change.
  if (c_.impostazioni)
    impara_ = c_.impostazioni->cambiato.collega([this](const std::string& proprieta) {
      if (proprieta == "imparaDalleCorrezioni") emit cambiata();
    });
  if (c_.segui) segui_ = c_.segui([this] { rileggi(); });
  connect(&imparate_, &VistaImparate::cambiata, this, [this] {
    mostraImparate();
    emit cambiata();
  });
  // The heading is there from the start, at row 0 while there are no terms. Terms are inserted
  // before it and learnt words after it, and both position calculations count on that single row.
  righe_.sostituisci({{QStringLiteral("h"),
                       {QStringLiteral("imparate"), QString(), QString(), false, QString(), QString(), QString()}}});
}

void VistaGlossarioPersonale::mostraImparate() {
  std::vector<ElencoRighe::Riga> righe;
  righe.reserve(imparate_.voci().size());
  for (const auto& v : imparate_.voci()) {
    const auto id = qsG(v.id());
    // The key's first letter keeps the kinds of row apart: "i" for a learnt pair, "t" for a term,
    // "h" for the heading.
    righe.push_back({QStringLiteral("i") + id,
                     {QStringLiteral("imparata"), qsG(VistaImparate::titoloDi(v)), VistaImparate::dettaglioDi(v), false,
                      id, qsG(v.da), qsG(v.bersaglio())}});
  }
  // After the terms and the learnt words' heading.
  const auto da = personali_.size() + 1;
  // Everything below the heading is replaced. With 3 terms and 2 learnt words there are 6 rows, so
  // `da` is 4 and 6 - 4 = 2 rows go.
  righe_.sostituisciTratto(da, static_cast<std::size_t>(righe_.conta()) - da, std::move(righe));
}

namespace {

// Every field the same, byte for byte.
bool stessaVoce(const cervello::VoceGlossario& x, const cervello::VoceGlossario& y) {
  return x.termine == y.termine && x.varianti == y.varianti && x.categoria == y.categoria && x.fonte == y.fonte &&
         x.nelPrompt == y.nelPrompt && x.variantiConMaiuscola == y.variantiConMaiuscola;
}

// What a term's row shows.
bool stessaRiga(const cervello::VoceGlossario& x, const cervello::VoceGlossario& y) {
  // It must compare each field that `rigaTermine` puts in a row, or a changed term would keep its
  // old row. Category and source are not shown, so they are left out here.
  return x.termine == y.termine && x.varianti == y.varianti && x.nelPrompt == y.nelPrompt;
}

ElencoRighe::Riga rigaTermine(const cervello::VoceGlossario& v) {
  std::string varianti;
  for (const auto& x : v.varianti) varianti += (varianti.empty() ? "" : ", ") + x;
  const auto termine = qsG(v.termine);
  return {QStringLiteral("t") + termine,
          {QStringLiteral("termine"), termine, qsG(varianti), v.nelPrompt, QString(), QString(), QString()}};
}

}  // namespace

void VistaGlossarioPersonale::mostraTermini(std::vector<cervello::VoceGlossario> voci) {
  // Only the rows of the entries between those both lists start and end with
  // are made again.
  const std::size_t prima = personali_.size(), dopo = voci.size();
  std::size_t testa = 0, coda = 0;
  while (testa < prima && testa < dopo && stessaRiga(personali_[testa], voci[testa])) ++testa;
  // Subtracting `testa` keeps the two matching ends from overlapping when entries repeat: from [a,
  // a] to [a], `testa` is 1, no tail is left to match, and one row is removed.
  while (coda < prima - testa && coda < dopo - testa && stessaRiga(personali_[prima - 1 - coda], voci[dopo - 1 - coda]))
    ++coda;
  if (testa < prima || testa < dopo) {
    std::vector<ElencoRighe::Riga> mezzo;
    mezzo.reserve(dopo - coda - testa);
    for (std::size_t i = testa; i < dopo - coda; ++i) mezzo.push_back(rigaTermine(voci[i]));
    // From [A, B, C] to [A, C], `testa` and `coda` are both 1, so one row at position 1 is
    // replaced by none.
    righe_.sostituisciTratto(testa, prima - coda - testa, std::move(mezzo));
  }
  // Stored even when no row changed, since fields that the rows don't show may differ.
  personali_ = std::move(voci);
}

QString VistaGlossarioPersonale::introduzione() const {
  return qsG(fmt::format(
      fmt::runtime(fondamenta::tr("Il glossario dice a Velanto come si scrivono nomi e termini (Coolify, Claude "
                                  "Code…) e come la trascrizione tende a storpiarli. Ne conosce {}, compresi i tuoi.")),
      c_.quanteVoci ? c_.quanteVoci() : static_cast<int>(personali_.size())));
}

// Without settings the switch reads as on.
bool VistaGlossarioPersonale::impara() const {
  return !c_.impostazioni || c_.impostazioni->vero("imparaDalleCorrezioni");
}

void VistaGlossarioPersonale::impostaImpara(bool valore) {
  // The setting's change tells every page; without settings, this one alone.
  if (c_.impostazioni) c_.impostazioni->assegna("imparaDalleCorrezioni", valore);
  else emit cambiata();
}

namespace {

QString nonSiLegge(const std::exception_ptr& e) {
  return qsG(fondamenta::tr("Il glossario personale non si legge: ") + descrivi(e));
}

}  // namespace

// A failure leaves its message in `errore_` but sends no signal, so each caller emits `cambiata`.
// A success leaves an earlier message in place for the caller to clear.
std::optional<std::vector<cervello::VoceGlossario>> VistaGlossarioPersonale::leggi() {
  try {
    return nucleo::GlossarioPersonale::carica(c_.file);
  } catch (...) {
    errore_ = nonSiLegge(std::current_exception());
    return std::nullopt;
  }
}

// When reading fails, the terms shown before stay in the list.
void VistaGlossarioPersonale::carica() {
  // A good reading says no more that the file does not read.
  if (auto voci = leggi()) {
    errore_.clear();
    mostraTermini(std::move(*voci));
  }
  emit cambiata();
}

void VistaGlossarioPersonale::rileggi() {
  const auto lettura = c_.lettura ? c_.lettura() : nullptr;
  // No callback, or one with no reading to give, means that the page reads both files itself.
  if (!lettura) {
    carica();
    imparate_.carica();
    return;
  }
  // The personal and the learnt file fail independently: an error here keeps the current terms,
  // and the learnt words are still updated below.
  if (lettura->errorePersonali) {
    errore_ = nonSiLegge(lettura->errorePersonali);
  } else {
    errore_.clear();
    // The page's own change comes back as it wrote it: nothing to copy.
    if (!std::equal(personali_.begin(), personali_.end(), lettura->personali.begin(), lettura->personali.end(),
                    stessaVoce))
      mostraTermini(lettura->personali);
  }
  imparate_.mostra(lettura->appreso, lettura->erroreAppreso);
  emit cambiata();
}

// The file is written before the list changes, so a failed write leaves the shown terms as they
// were.
bool VistaGlossarioPersonale::salva(std::vector<cervello::VoceGlossario> voci) {
  try {
    nucleo::GlossarioPersonale::salva(voci, c_.file);
  } catch (const std::exception& e) {
    errore_ = qsG(fondamenta::tr("Non salvato: ") + descrivi(e));
    emit cambiata();
    return false;
  }
  mostraTermini(std::move(voci));
  errore_.clear();
  // Called after `personali_` and `errore_` are set: a re-reading it sets off finds the entries
  // already equal, and an error it reports is not wiped.
  if (c_.caricaGlossario) c_.caricaGlossario();
  emit cambiata();
  return true;
}

bool VistaGlossarioPersonale::aggiungi(const QString& termine, const QString& varianti, bool nelPrompt) {
  // Input that makes no entry ends here, before the file is read.
  auto v = cervello::GlossarioPersonale::voce(termine.toStdString(), varianti.toStdString(), nelPrompt);
  if (!v) return false;
  auto attuali = leggi();
  if (!attuali) {
    emit cambiata();
    return false;
  }
  return salva(cervello::GlossarioPersonale::unisci(std::move(*attuali), {*v}));
}

void VistaGlossarioPersonale::togli(int indice) {
  // Terms are the first rows, so a row number is also an index into `personali_`; the heading and
  // learnt words fall outside the range.
  if (indice < 0 || static_cast<std::size_t>(indice) >= personali_.size()) return;
  const auto riga = static_cast<std::size_t>(indice);
  auto attuali = leggi();
  if (!attuali) {
    emit cambiata();
    return;
  }
  // The row's entry as the file holds it, found by its term's key: at the row's
  // place when it is there, else the first of that key.
  const auto chiave = cervello::Testo::chiave(personali_[riga].termine);
  auto conChiave = [&](const cervello::VoceGlossario& v) { return cervello::Testo::chiave(v.termine) == chiave; };
  // The clamp keeps the iterator valid if the file has become shorter: row 5 with 3 entries left
  // gives the end, and the search by key takes over.
  auto it = attuali->begin() + static_cast<std::ptrdiff_t>(std::min(riga, attuali->size()));
  if (it == attuali->end() || !conChiave(*it)) it = std::find_if(attuali->begin(), attuali->end(), conChiave);
  if (it == attuali->end()) {
    // Already gone from the file: nothing to put away, the list shows the file.
    errore_.clear();
    mostraTermini(std::move(*attuali));
    emit cambiata();
    return;
  }
  // The entry goes to the trash before it leaves the file, so without a trash, or when it refuses,
  // the file is untouched.
  if (!c_.cestino || !c_.cestino->mettiVoceGlossario(*it)) return;
  attuali->erase(it);
  salva(std::move(*attuali));
}

void VistaGlossarioPersonale::importa(const QString& percorso) {
  auto file = percorso.startsWith(QStringLiteral("file:")) ? QUrl(percorso).toLocalFile() : percorso;
  const auto letto = SceltaFile::leggi(file.toStdString());
  const auto esito = cervello::Importa::glossario(letto.testo);
  if (auto rifiuto = rifiutoGlossario(letto, esito)) {
    importati_ = qsG(*rifiuto);
    emit cambiata();
    return;
  }
  // What was imported, said only when it was saved: the red line says why not.
  auto attuali = leggi();
  // If the file does not read, `salva` is not reached; either failure has already set `errore_`.
  if (!attuali || !salva(cervello::GlossarioPersonale::unisci(std::move(*attuali), esito.voci))) {
    importati_.clear();
    emit cambiata();
    return;
  }
  // The number is of entries recognised in the chosen file, not of how much the glossary grew.
  importati_ = esito.saltate
                   ? qsG(fmt::format(fmt::runtime(fondamenta::tr("Importati {} termini; {} righe saltate.")),
                                     esito.voci.size(), esito.saltate))
                   : qsG(fmt::format(fmt::runtime(fondamenta::tr("Importati {} termini.")), esito.voci.size()));
  emit cambiata();
}

void VistaGlossarioPersonale::mostraCartella() {
  const auto cartella = c_.file.parent_path();
  std::error_code ignora;
  // The error code overload reports failure without throwing, and opening is attempted whatever
  // the result.
  std::filesystem::create_directories(cartella, ignora);
  const auto indirizzo = ContestoHub::indirizzoFile(cartella);
  // Clearing the old address first lets a second failure on the same folder count as a change and
  // be announced again.
  impostaCartellaNonAperta({});
  const ContestoHub::Apritore apri = c_.apri ? c_.apri : [](const std::string& u, std::function<void(int)> nonAperto) {
    return piattaforma::Apertura::apri(u, std::move(nonAperto));
  };
  // The failure may be reported after the page is gone; the `QPointer` is then null and nothing is
  // touched.
  ContestoHub::apriOSegnala(apri, indirizzo, [io = QPointer<VistaGlossarioPersonale>(this), indirizzo] {
    if (io) io->impostaCartellaNonAperta(indirizzo);
  });
}

void VistaGlossarioPersonale::impostaCartellaNonAperta(const QString& indirizzo) {
  // An unchanged address sends no signal.
  if (indirizzo == cartellaNonAperta_) return;
  cartellaNonAperta_ = indirizzo;
  emit cambiata();
}

}  // namespace velanto
