/*
 * Keeps a snapshot of one meeting, with its screen movies placed on the meeting's timeline, and
 * answers the tab's questions from it. The snapshot is rebuilt as a whole by rileggi, on a new id
 * or an "elenco" notice from the controller; lookups and saves read the ordered list it leaves
 * behind. Saving and removing run as tasks started on the main executor, with copies of what they
 * need. Their outcomes travel apart from the snapshot: the save reports through impostaStato,
 * while a removal shows once a later rileggi finds it.
 */
#include "Velanto/RiunionePagina/ModelloVideo.hpp"

#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Piattaforma/Registrazione/LeggiVideo.hpp"
#include "Piattaforma/Registrazione/UnisciVideo.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"

namespace velanto {

ModelloVideo::ModelloVideo(QObject* genitore) : QObject(genitore) {
  if (auto app = ServiziPaginaRiunione::attuali().riunioni.lock()) {
    osserva_ = app->cambiato.collega([this](const std::string& campo) {
      if (campo == "elenco") rileggi();
    });
  }
}

ModelloVideo::~ModelloVideo() = default;

// The final signal is needed even though rileggi may already have sent one: two ids can yield
// equal data, and the id property would then change unannounced.
void ModelloVideo::impostaIdRiunione(const QString& id) {
  if (id == id_) return;
  id_ = id;
  rileggi();
  emit cambiata();
}

void ModelloVideo::rileggi() {
  std::optional<cervello::Riunione> trovata;
  QUrl video;
  std::vector<Filmato> filmati;
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  const auto id = fondamenta::Uuid::da(id_.toStdString());
  if (app && id) {
    for (const auto& r : app->elenco())
      if (r.id == *id) trovata = r;
    const auto& archivio = app->archivio();
    if (auto f = archivio->videoSchermo(*id)) video = QUrl::fromLocalFile(QString::fromStdString(f->string()));
    if (trovata)
      for (const auto& m : trovata->filmatiSchermo())
        if (auto f = archivio->filmatoSchermo(*id, m.file)) filmati.push_back({*f, {}, m.da, 0});
    // A movie no span names (its span was lost to a failed save) was recorded after
    // the spans of the movies numbered before it: it starts where the last of them ends.
    double fine = 0;
    // Example: spans name movie 1 for 0–600 and movie 3 for 900–1200. After movie 1 `fine` is 600,
    // so the unnamed movie 2 starts at 600; movie 3 then raises `fine` to 1200. This relies on the
    // archive listing movies in recording order.
    for (const auto& p : archivio->videiSchermo(*id)) {
      const auto nome = p.filename().string();
      bool nominato = false;
      if (trovata && trovata->schermo)
        for (const auto& t : *trovata->schermo)
          if (t.file.value_or(cervello::Riunione::filmatoPrincipale) == nome) {
            nominato = true;
            // An open span ends with the meeting, but never before its own start: da 300 with a
            // duration still at 0 gives 300.
            fine = std::max(fine, t.a.value_or(std::max(t.da, trovata->durata)));
          }
      if (!nominato && !filmati.empty()) filmati.push_back({p, {}, fine, 0});
    }
    // doveA and inizioDopo depend on ascending starts; movies with equal starts keep the order
    // they were added in.
    std::stable_sort(filmati.begin(), filmati.end(), [](const Filmato& a, const Filmato& b) { return a.da < b.da; });
    // A movie without spans (they were lost to a failed save) plays on the meeting's timeline.
    if (filmati.empty() && !video.isEmpty()) filmati.push_back({video.toLocalFile().toStdString(), {}, 0, 0});
    for (auto& f : filmati) {
      f.url = QUrl::fromLocalFile(QString::fromStdString(f.file.string()));
      // Each file's first-frame time is read once and cached by path. A failed read isn't stored,
      // so the movie uses 0 for now and the next reload tries again.
      auto it = inizi_.find(f.file);
      if (it == inizi_.end())
        if (auto d = piattaforma::ffmpeg::descriviVideo(f.file)) it = inizi_.emplace(f.file, d->inizio).first;
      if (it != inizi_.end()) f.inizio = it->second;
    }
  }
  // Forgets movies that left the list, so a file later appearing at the same path has its time
  // read anew.
  std::erase_if(inizi_, [&](const auto& voce) {
    return std::none_of(filmati.begin(), filmati.end(), [&](const Filmato& f) { return f.file == voce.first; });
  });
  // A reload that finds nothing different must not signal, since "elenco" may concern another
  // meeting.
  if (trovata == riunione_ && video == video_ && filmati == filmati_) return;
  riunione_ = std::move(trovata);
  video_ = video;
  filmati_ = std::move(filmati);
  emit cambiata();
}

// Picks the last movie starting at or before the moment. With da 600 and inizio 1.5, moment 610
// gives 610 - 600 + 1.5 = 11.5. Negative results become 0; the upper end isn't capped here.
QVariantMap ModelloVideo::doveA(double secondi) const {
  if (filmati_.empty()) return {{QStringLiteral("video"), video_}, {QStringLiteral("posizione"), std::max(0.0, secondi)}};
  const Filmato* scelto = &filmati_.front();
  for (const auto& f : filmati_)
    if (f.da <= secondi) scelto = &f;
  return {{QStringLiteral("video"), scelto->url},
          {QStringLiteral("posizione"), std::max(0.0, secondi - scelto->da + scelto->inizio)}};
}

// Also -1 for a URL that isn't in the list.
double ModelloVideo::inizioDopo(const QUrl& video) const {
  for (std::size_t i = 0; i + 1 < filmati_.size(); ++i)
    if (filmati_[i].url == video) return filmati_[i + 1].da;
  return -1;
}

QString ModelloVideo::informazioniDi(const cervello::Riunione& r) {
  if (!r.schermo || r.schermo->empty()) return {};
  QStringList tratti;
  for (const auto& t : *r.schermo)
    tratti << QString::fromStdString(cervello::formattaOrario(t.da)) + QChar(0x2013) +
                  QString::fromStdString(cervello::formattaOrario(t.a.value_or(r.durata)));
  return tr("Schermo registrato: ") + tratti.join(QStringLiteral(", "));
}

// An absent error clears the shown one, so callers wanting to keep it must pass it back.
void ModelloVideo::impostaStato(std::optional<QString> errore, bool scarica) {
  errore_ = errore.value_or(QString());
  scarica_ = scarica;
  emit statoCambiato();
}

// Passes the current scarica_ along, so a player error doesn't mark a running save as finished.
void ModelloVideo::nonSiApre(const QString& motivo) { impostaStato(tr("Il video non si apre: ") + motivo, scarica_); }

QUrl ModelloVideo::proposta() const {
  const auto cartella =
      ModelloRiunione::cartellaProposta(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
  const QString nome = riunione_ ? nomeFileSicuro(QString::fromStdString(riunione_->titolo)) : QString();
  return QUrl::fromLocalFile(cartella + u'/' + nome + QStringLiteral(".mp4"));
}

// scarica_ admits one save at a time; it is set before the task starts and cleared when the task
// reports back.
void ModelloVideo::salva(const QUrl& file) {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  if (!app || !riunione_ || filmati_.empty() || !file.isLocalFile() || scarica_) return;
  impostaStato(std::nullopt, true);
  const auto& archivio = app->archivio();
  std::vector<piattaforma::ffmpeg::PezzoVideo> video;
  for (const auto& f : filmati_) video.push_back({f.file, f.da});
  QPointer<ModelloVideo> io(this);
  // Not tied to the tab: a save still running when it closes finishes its file.
  fondamenta::avvia(
      fondamenta::principale(),
      [io, video = std::move(video), audio = archivio->audioCompresso(riunione_->id),
       destinazione = std::filesystem::path(file.toLocalFile().toStdString())]() -> fondamenta::Compito<void> {
        std::optional<std::string> errore;
        co_await fondamenta::passaA(fondamenta::sfondo());
        try {
          piattaforma::ffmpeg::unisciVideo(video, audio, destinazione);
        } catch (...) {
          // Held as text because co_await can't stand inside a catch handler, and the result has
          // to be reported back on the main thread.
          errore = fondamenta::descrizioneDi(std::current_exception());
        }
        co_await fondamenta::passaA(fondamenta::principale());
        // The model may have been destroyed during the merge; tested only after returning to the
        // main thread, where no deletion can slip in between test and use.
        if (!io) co_return;
        // Success hands back the current errore_, so a player error reported during the save stays
        // visible.
        if (errore)
          io->impostaStato(tr("Video non salvato: ") + QString::fromStdString(*errore), false);
        else
          io->impostaStato(io->errore_, false);
      },
      "video.salva");
}

void ModelloVideo::togli() {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  if (!app || !riunione_) return;
  // The task owns the archive pointer and the id, so it doesn't need this model to outlive it.
  fondamenta::avvia(
      fondamenta::principale(),
      [archivio = app->archivio(), id = riunione_->id]() -> fondamenta::Compito<void> {
        try {
          co_await archivio->eliminaSchermo(id);
        } catch (const fondamenta::Annullato&) {
          throw;
        } catch (const std::exception&) {
          // The archive keeps what it could not change; the tab shows nothing.
        }
      },
      "video.togli");
}

}  // namespace velanto
