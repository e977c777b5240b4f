/*
 * Drives the meetings window: it keeps the open folder, the search text and the selected meeting,
 * and derives the listed rows from the first two and the controller's library. Controller changes
 * arrive by field name in alCambio, which refilters, moves the selection or refreshes the
 * recording bar. User actions go the other way, as tasks started through avvia. The folder prompts
 * hold their pending state in domanda_ and daTogliere_ until confirmed or closed. Rows are rebuilt
 * by filtra alone, so a change of folder, search text or library must be followed by it.
 */
#include "Velanto/RiunioniFinestra/VistaRiunioni.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <algorithm>

#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/RiunioniFinestra/VistaChiedi.hpp"
#include "Velanto/RiunioniFinestra/VistaSchema.hpp"
#include "Velanto/RiunioniFinestra/VociCartella.hpp"

namespace velanto {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
// Written as a resource path for QFile; paginaRiunione puts "qrc" in front to make the URL that
// QML loads.
constexpr auto kPaginaRiunione = ":/qt/qml/Velanto/RiunionePagina/PaginaRiunione.qml";

QString tr_(const char* t) { return QCoreApplication::translate("VistaRiunioni", t); }
QString testoUuid(const std::optional<Uuid>& u) { return u ? QString::fromStdString(u->testo()) : QString(); }
std::optional<Uuid> uuidDa(const QString& t) { return Uuid::da(t.toStdString()); }

// Spaces and tabs off both ends; line breaks stay.
QString spuntaRicerca(const QString& t) {
  // The kept text is [a, b): "  due parole" and a tab has size 13, ends with a = 2 and b = 12, and
  // yields 10 characters. In an all-blank text a reaches b, the second loop does not run and the
  // result is empty.
  qsizetype a = 0, b = t.size();
  auto bianco = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (a < b && bianco(t[a])) ++a;
  while (b > a && bianco(t[b - 1])) --b;
  return t.mid(a, b - a);
}
}  // namespace

VistaRiunioni::VistaRiunioni(std::shared_ptr<nucleo::RiunioniApp> riunioni, Azioni azioni, QObject* genitore)
    : QObject(genitore), r_(std::move(riunioni)), azioni_(std::move(azioni)) {
  // The callback goes through a guarded pointer, so a notice that comes after the view's end does
  // nothing.
  QPointer<VistaRiunioni> io(this);
  ascolto_ = r_->cambiato.collega([io](const std::string& campo) {
    if (io) io->alCambio(campo);
  });
  // One tick a second moves both the bar's time and the recording row's length; the timer runs
  // only while a recording is on.
  battito_.setInterval(1000);
  connect(&battito_, &QTimer::timeout, this, &VistaRiunioni::barraCambiata);
  connect(&battito_, &QTimer::timeout, &elenco_, &ElencoRiunioni::tempoPassato);
  // The list gets a weak reference, so this callback does not keep the controller alive. For a
  // meeting other than the one being recorded it gives none.
  elenco_.impostaDurataInCorso([r = std::weak_ptr<nucleo::RiunioniApp>(r_)](const Uuid& id) -> std::optional<double> {
    auto app = r.lock();
    if (!app || app->registrando() != id) return std::nullopt;
    return app->durataRegistrata(fondamenta::orologioParete().adesso());
  });
  registrandoVisto_ = r_->registrando();  // a recording already running is not selected
  if (registrandoVisto_) battito_.start();
  filtra();
  prendiImportata();
  // An import just taken keeps its selection; otherwise the library's first meeting is selected.
  if (!scelta_ && !r_->elenco().empty()) scelta_ = r_->elenco().front().id;
}

VistaRiunioni::~VistaRiunioni() = default;

void VistaRiunioni::alCambio(const std::string& campo) {
  // The rows are rebuilt before the signals go out, so whoever reads on a signal finds the new
  // list.
  if (campo == "elenco" || campo == "cartelle" || campo == "inLavorazione") {
    filtra();
    emit cartelleCambiate();
    emit sceltaCambiata();
    // The import may have been announced before its meeting was in the library; this is the later
    // change that completes it.
    if (campo == "elenco") prendiImportata();
    return;
  }
  if (campo == "ultimaImportata") {
    prendiImportata();
    return;
  }
  if (campo == "coda") {
    emit codaCambiata();
    return;
  }
  if (campo == "registrando") {
    const auto& adesso = r_->registrando();
    // Only a recording not seen before takes the selection, so a repeated notice for the same one
    // does not pull the user away from another meeting.
    if (adesso && adesso != registrandoVisto_) {
      scelta_ = *adesso;
      emit sceltaCambiata();
    }
    registrandoVisto_ = adesso;
    if (adesso)
      battito_.start();
    else
      battito_.stop();
  }
  // Fields without a branch of their own end here as well, such as the error or the closed panel,
  // which are simply read again.
  emit barraCambiata();
}

bool VistaRiunioni::corrisponde(const cervello::Riunione& r, const QString& testo) {
  // Both sides are brought to composed form, so an accented letter typed as one character also
  // matches the same letter stored as a base plus a combining accent. Case is ignored, accents are
  // not.
  const auto t = testo.normalized(QString::NormalizationForm_C);
  auto in = [&](const std::string& campo) {
    return QString::fromStdString(campo).normalized(QString::NormalizationForm_C).contains(t, Qt::CaseInsensitive);
  };
  if (in(r.titolo) || in(r.riassunto)) return true;
  if (r.luogo && in(*r.luogo)) return true;
  if (r.azienda && in(*r.azienda)) return true;
  // The segments come last because a long transcript is the costliest field to search; a match in
  // an earlier field skips it.
  return std::any_of(r.segmenti.begin(), r.segmenti.end(), [&](const auto& s) { return in(s.testo); });
}

void VistaRiunioni::filtra() {
  // The folder narrows first and the text then searches only within it. A search of blanks alone
  // filters nothing.
  auto righe = cervello::CartelleRiunioni::riunioniNellaCartella(cartellaAperta_, r_->elenco());
  const auto testo = spuntaRicerca(cerca_);
  if (!testo.isEmpty())
    std::erase_if(righe, [&](const cervello::Riunione& r) { return !corrisponde(r, testo); });
  elenco_.sostituisci(std::move(righe), r_->inLavorazione());
}

void VistaRiunioni::prendiImportata() {
  // A copy, still good after dimenticaImportata below and inside the queued call.
  const auto id = r_->ultimaImportata();
  if (!id) return;
  const auto* r = trova(*id);
  if (!r) return;  // not in the library yet: taken at a later change
  // Worked out while r is surely valid: it points into the controller's list and is not used after
  // the import is forgotten.
  const bool altraCartella = cartellaAperta_ && cartellaAperta_ != r->cartella;
  // The search text and a different open folder would hide the new row, so both give way; a folder
  // that holds the meeting stays open.
  cerca_.clear();
  if (altraCartella) cartellaAperta_.reset();
  scelta_ = *id;
  // Without this, each later change of the library would select the import again over the user's
  // own choice.
  r_->dimenticaImportata();
  filtra();
  emit cercaCambiata();
  emit cartelleCambiate();
  emit sceltaCambiata();
  // The row is scrolled to once the list has its new rows.
  QMetaObject::invokeMethod(
      this,
      [this, id = *id] {
        // The row is looked up when the call runs, since the list may have changed in between; a
        // negative row means it is not listed, and nothing scrolls. Being queued on this object,
        // the call is dropped if the view goes first.
        daMostrare_ = elenco_.riga(QString::fromStdString(id.testo()));
        if (daMostrare_ >= 0) emit mostra();
      },
      Qt::QueuedConnection);
}

const cervello::Riunione* VistaRiunioni::trova(const Uuid& id) const {
  // The pointer leads into the controller's list, so it must not be kept across a change of it.
  for (const auto& r : r_->elenco())
    if (r.id == id) return &r;
  return nullptr;
}

QVariantList VistaRiunioni::cartelle() const {
  QVariantList l;
  for (const auto& c : r_->cartelle()) {
    // Counted over the whole library, so the numbers do not follow the search text.
    const auto n = cervello::CartelleRiunioni::riunioniNellaCartella(c.id, r_->elenco()).size();
    l.push_back(QVariantMap{{"id", QString::fromStdString(c.id.testo())},
                            {"nome", QString::fromStdString(c.nome)},
                            {"numero", static_cast<int>(n)},
                            {"aperta", cartellaAperta_ == c.id}});
  }
  return l;
}

int VistaRiunioni::totale() const { return static_cast<int>(r_->elenco().size()); }
// Grows by 27 for each folder up to five: three give 81, five give 135, and more stay at 135.
int VistaRiunioni::altezzaCartelle() const { return std::min(27 * static_cast<int>(r_->cartelle().size()), 135); }
bool VistaRiunioni::vuoto() const { return r_->elenco().empty() && r_->cartelle().empty(); }
QString VistaRiunioni::cartellaAperta() const { return testoUuid(cartellaAperta_); }

void VistaRiunioni::impostaCartellaAperta(const QString& id) {
  // Text that yields no id closes the open folder. The selection is left alone, even when its
  // meeting is no longer among the rows.
  const auto nuova = uuidDa(id);
  if (nuova == cartellaAperta_) return;
  cartellaAperta_ = nuova;
  filtra();
  emit cartelleCambiate();
}

void VistaRiunioni::impostaCerca(const QString& t) {
  if (t == cerca_) return;
  cerca_ = t;
  filtra();
  emit cercaCambiata();
}

QString VistaRiunioni::scelta() const { return testoUuid(scelta_); }

void VistaRiunioni::impostaScelta(const QString& id) {
  const auto nuova = uuidDa(id);
  if (nuova == scelta_) return;
  scelta_ = nuova;
  emit sceltaCambiata();
}

// Checked against the library and not the rows, so a selected meeting hidden by a search still
// counts as present.
bool VistaRiunioni::sceltaPresente() const { return scelta_ && trova(*scelta_); }

QString VistaRiunioni::titoloScelta() const {
  const auto* r = scelta_ ? trova(*scelta_) : nullptr;
  return r ? QString::fromStdString(r->titolo) : QString();
}

bool VistaRiunioni::registrando() const { return r_->registrando().has_value(); }
bool VistaRiunioni::riquadroChiuso() const { return r_->riquadroChiuso(); }
QString VistaRiunioni::errore() const { return QString::fromStdString(r_->errore().value_or(std::string())); }
QString VistaRiunioni::avvisoLingua() const {
  // While a recording is on the notice is held back; it can show again once the recording ends.
  if (r_->registrando()) return {};
  return QString::fromStdString(r_->avvisoLingua().value_or(std::string()));
}
QVariantList VistaRiunioni::importazioni() const {
  QVariantList l;
  for (const auto& v : r_->coda().voci) {
    // Entries already in the transcription phase are left out, so the list covers waiting and
    // reading ones.
    if (std::holds_alternative<nucleo::CodaImportazioni::Voce::Trascrizione>(v.fase)) continue;
    // A percentage of -1 marks an entry that has none yet, the same case that testoImportazione
    // words as queued.
    l.push_back(QVariantMap{{"id", QString::fromStdString(v.id.testo())},
                            {"testo", testoImportazione(v)},
                            {"percentuale", v.percentuale().value_or(-1)}});
  }
  return l;
}

QString VistaRiunioni::testoImportazione(const nucleo::CodaImportazioni::Voce& voce) {
  const auto nome = QString::fromStdString(voce.nome);
  if (const auto p = voce.percentuale()) return tr_("Leggo «") + nome + tr_("»… ") + QString::number(*p) + u'%';
  return tr_("In coda: «") + nome + u'»';
}

QString VistaRiunioni::testoFerma() const { return testoFermaAl(fondamenta::orologioParete().adesso()); }

// Taking the time as an argument lets the text be worked out for a given instant; a negative
// length, as a wall clock set back could give, shows as zero.
QString VistaRiunioni::testoFermaAl(std::chrono::system_clock::time_point adesso) const {
  const auto secondi = std::max(0.0, r_->durataRegistrata(adesso));
  return (r_->inPausa() ? tr_("In pausa · ") : tr_("Ferma · ")) +
         QString::fromStdString(cervello::formattaOrario(secondi));
}

QString VistaRiunioni::paginaRiunione() const {
  // The page is looked for at run time: a program without that resource gets an empty address
  // instead of a page that fails to load.
  return QFile::exists(QString::fromLatin1(kPaginaRiunione)) ? QStringLiteral("qrc") + QString::fromLatin1(kPaginaRiunione)
                                                             : QString();
}

void VistaRiunioni::avvia(std::function<Compito<void>(std::shared_ptr<nucleo::RiunioniApp>)> lavoro,
                          const char* nome) {
  // The task owns a share of the controller and does not refer to this view, so it can finish
  // after the window is closed. Work passed in must likewise capture values and not this.
  fondamenta::avvia(
      fondamenta::principale(), [r = r_, lavoro = std::move(lavoro)]() -> Compito<void> { co_await lavoro(r); }, nome);
}

void VistaRiunioni::alternaRegistrazione() {
  avvia([](auto r) { return r->alternaRegistrazione(); }, "riunioni.registra");
}

void VistaRiunioni::scarta() {
  if (azioni_.scarta) azioni_.scarta();
}

void VistaRiunioni::mostraRiquadro() { r_->impostaRiquadroChiuso(false); }

void VistaRiunioni::importa() {
  // The folder open at this moment is handed over with the request, or none.
  if (azioni_.importa) azioni_.importa(cartellaAperta_);
}

void VistaRiunioni::annullaImportazione(const QString& idVoce) {
  const auto id = uuidDa(idVoce);
  if (!id) return;
  avvia([id = *id](auto r) { return r->annullaImportazione(id); }, "riunioni.annullaImportazione");
}

bool VistaRiunioni::rilascia(const QList<QUrl>& indirizzi) {
  std::vector<std::filesystem::path> file;
  // Addresses that are not local files are skipped: a file dropped with a web link is imported and
  // the drop accepted, while a link alone is refused.
  for (const auto& u : indirizzi)
    if (u.isLocalFile()) file.emplace_back(u.toLocalFile().toStdString());
  if (file.empty()) return false;
  r_->importa(file, cartellaAperta_);
  return true;
}

QString VistaRiunioni::titoloDomanda() const {
  if (!domanda_) return {};
  return domanda_->rinomina ? tr_("Rinomina la cartella") : tr_("Nuova cartella");
}

void VistaRiunioni::impostaNomeCartella(const QString& t) {
  if (t == nomeCartella_) return;
  nomeCartella_ = t;
  emit domandaCambiata();
}

void VistaRiunioni::chiediNuovaCartella(const QString& idRiunione) {
  nomeCartella_.clear();
  // With rinomina empty the prompt creates a folder; riunione, if given, is the meeting to put in
  // it afterwards.
  domanda_ = Domanda{.rinomina = std::nullopt, .riunione = uuidDa(idRiunione)};
  emit domandaCambiata();
}

void VistaRiunioni::chiediRinomina(const QString& idCartella) {
  const auto id = uuidDa(idCartella);
  // A folder that has disappeared in the meantime matches nothing, and no prompt opens.
  for (const auto& c : r_->cartelle())
    if (c.id == id) {
      nomeCartella_ = QString::fromStdString(c.nome);
      domanda_ = Domanda{.rinomina = c, .riunione = std::nullopt};
      emit domandaCambiata();
      return;
    }
}

void VistaRiunioni::salvaNome() {
  if (!domanda_) return;
  // Taking the request out closes the prompt before the work starts, so a second confirmation
  // finds nothing to save.
  const auto d = *std::exchange(domanda_, std::nullopt);
  const auto nome = nomeCartella_.toStdString();  // as typed: the controller trims and checks
  emit domandaCambiata();
  if (d.rinomina) {
    avvia([id = d.rinomina->id, nome](auto r) { return r->rinominaCartella(id, nome); }, "riunioni.rinomina");
    return;
  }
  avvia(
      [nome, riunione = d.riunione](std::shared_ptr<nucleo::RiunioniApp> r) -> Compito<void> {
        auto nuova = co_await r->nuovaCartella(nome);
        // No folder made, or no meeting waiting to be moved, ends the work here.
        if (!nuova || !riunione) co_return;
        try {
          co_await r->archivio()->mettiInCartella(*riunione, nuova->id);
        } catch (const fondamenta::Annullato&) {
          // Cancellation is passed on to whoever runs the task, unlike the failures below, which
          // stop here.
          throw;
        } catch (const std::exception&) {
          // The folder exists; the meeting stays where it was.
        }
      },
      "riunioni.nuovaCartella");
}

void VistaRiunioni::chiudiDomanda() {
  if (!domanda_) return;
  domanda_.reset();
  emit domandaCambiata();
}

void VistaRiunioni::chiediTogli(const QString& idCartella) {
  const auto id = uuidDa(idCartella);
  for (const auto& c : r_->cartelle())
    if (c.id == id) {
      // A copy, so the confirmation keeps its name and id even if the controller's folders change
      // while it is open.
      daTogliere_ = c;
      emit domandaCambiata();
      return;
    }
}

QString VistaRiunioni::nomeDaTogliere() const {
  return daTogliere_ ? QString::fromStdString(daTogliere_->nome) : QString();
}

void VistaRiunioni::togli() {
  if (!daTogliere_) return;
  const auto c = *std::exchange(daTogliere_, std::nullopt);
  emit domandaCambiata();
  // The open folder is closed before its removal starts, so the list does not stay filtered on a
  // folder that is going away.
  if (cartellaAperta_ == c.id) impostaCartellaAperta({});
  avvia([id = c.id](auto r) { return r->togliCartella(id); }, "riunioni.togliCartella");
}

void VistaRiunioni::chiudiConferma() {
  if (!daTogliere_) return;
  daTogliere_.reset();
  emit domandaCambiata();
}

QVariantList VistaRiunioni::vociCartella(const QString& idRiunione) const {
  const auto id = uuidDa(idRiunione);
  const auto* r = id ? trova(*id) : nullptr;
  // The qualified name is needed: inside the class the plain one would find this method instead of
  // the free function.
  return r ? velanto::vociCartella(r_->cartelle(), r->cartella) : QVariantList{};
}

void VistaRiunioni::sposta(const QString& idRiunione, const QString& idCartella) {
  const auto id = uuidDa(idRiunione);
  if (!id) return;
  avvia(
      [id = *id, cartella = uuidDa(idCartella)](std::shared_ptr<nucleo::RiunioniApp> r) -> Compito<void> {
        try {
          co_await r->archivio()->mettiInCartella(id, cartella);
        } catch (const fondamenta::Annullato&) {
          throw;
        } catch (const std::exception&) {
          // The meeting stays where it was; the archive's notice never comes.
        }
      },
      "riunioni.sposta");
}

QObject* VistaRiunioni::impostazioniRiunioni(QObject* genitore) {
  if (!azioni_.impostazioni) return nullptr;
  // The collaborators are asked for at each opening, so the form starts from current ones; the
  // parent passed in owns it.
  return new VistaImpostazioniRiunioni(azioni_.impostazioni(), genitore);
}

QObject* VistaRiunioni::schedaChiedi(const QString& idRiunione, QObject* genitore) {
  const auto id = uuidDa(idRiunione);
  // A null result tells the page that the meeting is no longer in the library. The tab otherwise
  // shares the controller, so it does not depend on this view's lifetime.
  if (!id || !trova(*id)) return nullptr;
  return new VistaChiedi(r_, *id, {.conAI = azioni_.conAI, .apriFuori = azioni_.apriFuori}, genitore);
}

QObject* VistaRiunioni::schedaSchema(const QString& idRiunione, QObject* genitore) {
  const auto id = uuidDa(idRiunione);
  if (!id || !trova(*id)) return nullptr;
  return new VistaSchema(r_, *id, azioni_.conAI, genitore);
}

}  // namespace velanto
