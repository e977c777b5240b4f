/*
 * Builds the translation window when a meeting is opened, answers what its QML asks and passes the
 * user's edits to the model. Of the meeting only the id is kept: the getters fetch it again
 * through riunione(), and cambiata tells QML to read them anew. Column edits copy the current
 * list, change the copy and hand the whole list to impostaTraduzione. Frame, text size and
 * keep-on-top live in difetti_, so they outlast both the window and this object.
 */
#include "Velanto/Riunioni/FinestraTraduzione.hpp"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <algorithm>

#include "Cervello/Riunioni/Lingue.hpp"
#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Fondamenta/Registro.hpp"
#include "Velanto/Riunioni/FinestraQml.hpp"
#include "Velanto/Riunioni/Traduzione.hpp"

namespace velanto {

namespace {
const fondamenta::Registro registroTraduzioneFinestra("traduzione");
const fondamenta::Chiave<double> chiaveTesto{"testoTraduzione", 17};
const fondamenta::Chiave<bool> chiaveSopra{"traduzioneSopra", false};
// The null default fails the is_array test in apri, so with no stored frame the window is centred.
const fondamenta::Chiave<nlohmann::json> chiaveCornice{"FinestraTraduzione", nlohmann::json()};

QString q(const std::string& s) { return QString::fromStdString(s); }
QString trq(std::string_view s) { return QString::fromStdString(fondamenta::tr(s)); }
const char* tono(traduzione::Tono t) {
  switch (t) {
    case traduzione::Tono::primario: return "primario";
    case traduzione::Tono::secondario: return "secondario";
    case traduzione::Tono::terziario: break;
  }
  return "terziario";
}
}  // namespace

FinestraTraduzione::FinestraTraduzione(QQmlEngine& motore, std::shared_ptr<ModelloTraduzione> modello,
                                       fondamenta::Difetti& difetti)
    : motore_(motore), modello_(std::move(modello)), difetti_(difetti) {
  // The model is shared and can outlive this object; the QPointer then reads null and the callback
  // does nothing.
  modello_->cambiato = [io = QPointer(this)] {
    if (io) emit io->cambiata();
  };
}

FinestraTraduzione::~FinestraTraduzione() {
  modello_->cambiato = nullptr;
  // Disconnected before the delete, because a window that hides while being destroyed would call
  // the visibility handler on a half-destroyed object.
  if (finestra_) disconnect(finestra_, nullptr, this, nullptr);
  delete finestra_.data();
}

void FinestraTraduzione::apri(const fondamenta::Uuid& id) {
  // The id changes before any window is built, so a new window reads the right meeting at once,
  // while an open one is told to read again.
  if (id_ != id) {
    id_ = id;
    emit cambiata();
  }
  if (!finestra_) {
    finestra_ = creaFinestraQml(motore_, "qrc:/qt/qml/Velanto/Riunioni/TraduzioneVista.qml", "vista", this,
                                registroTraduzioneFinestra, "finestra della traduzione");
    // The id stays set after a failed load, and finestra_ stays null, so the next call tries to
    // build again.
    if (!finestra_) return;
    const auto salvata = difetti_.valore(chiaveCornice);
    // Stored data is checked before use, since get<int> throws on a value such as a string. The
    // order is x, y, width, height, with a minimum size: [100, 80, 400, 300] comes back at 100, 80
    // as 520 by 360.
    if (salvata.is_array() && salvata.size() == 4 &&
        std::all_of(salvata.begin(), salvata.end(), [](const auto& v) { return v.is_number(); })) {
      finestra_->setGeometry(salvata[0].get<int>(), salvata[1].get<int>(), std::max(salvata[2].get<int>(), 520),
                             std::max(salvata[3].get<int>(), 360));
    } else if (auto* s = QGuiApplication::primaryScreen()) {
      // The position is the top-left corner: an available area 1920 wide from x 0 has its integer
      // centre at 959, so an 800-wide window starts at 559.
      const auto v = s->availableGeometry();
      finestra_->setPosition(v.center().x() - finestra_->width() / 2, v.center().y() - finestra_->height() / 2);
    }
    // Closing destroys the window; the next opening builds a new one at the saved frame.
    connect(finestra_, &QWindow::visibleChanged, this, [this](bool visibile) {
      // The order matters. The frame is saved while finestra_ is still set, or salvaCornice would
      // return early. Deletion is deferred because the window is still emitting this signal, and
      // the pointer is cleared now so that apri does not show a window about to be deleted.
      if (visibile || !finestra_) return;
      salvaCornice();
      disconnect(finestra_, nullptr, this, nullptr);
      finestra_->deleteLater();
      finestra_.clear();
    });
    applicaSopra();
  }
  finestra_->show();
  finestra_->raise();
  finestra_->requestActivate();
}

void FinestraTraduzione::salvaCornice() {
  if (!finestra_) return;
  const auto g = finestra_->geometry();
  // apri reads these four back by index, so both places must keep the same order.
  difetti_.imposta(chiaveCornice, nlohmann::json::array({g.x(), g.y(), g.width(), g.height()}));
}

void FinestraTraduzione::applicaSopra() {
  if (!finestra_) return;
  const bool sopra = sempreSopra();
  if (finestra_->flags().testFlag(Qt::WindowStaysOnTopHint) == sopra) return;
  // Visibility is read before the flag changes, and show() is repeated just for a window already
  // visible; one that apri is still preparing is left to apri.
  const bool visibile = finestra_->isVisible();
  finestra_->setFlag(Qt::WindowStaysOnTopHint, sopra);
  if (visibile) finestra_->show();  // some managers read the flag only at map time
}

// Empty before the first apri. The result is returned by value, so a caller can go on reading its
// copy while the model changes.
std::optional<cervello::Riunione> FinestraTraduzione::riunione() const {
  if (!id_) return std::nullopt;
  return modello_->riunione(*id_);
}

// Without a translation the list is empty: cambiaColonna and togliColonna then stop at their range
// checks, and righe gives rows without cells.
std::vector<std::string> FinestraTraduzione::colonneDi(const cervello::Riunione& r) const {
  return r.traduzione ? r.traduzione->colonne : std::vector<std::string>{};
}

bool FinestraTraduzione::mostraRiunione() const {
  const auto r = riunione();
  // The translation has to exist but need not be on, so the columns stay visible after it is
  // switched off; accesa() is the stricter test.
  return modello_->disponibile() && r && r->traduzione;
}

QString FinestraTraduzione::descrizioneVuota() const {
  if (!modello_->disponibile()) return trq("Per tradurre serve una chiave AI (Impostazioni › Formattazione).");
  return trq("Accendi la traduzione dal riquadro della registrazione.");
}

// The id_ test is needed because two empty optionals compare equal: with no meeting chosen and
// none recording, the answer would be true.
bool FinestraTraduzione::dalVivo() const { return id_ && modello_->registrando() == id_; }

bool FinestraTraduzione::accesa() const {
  const auto r = riunione();
  return r && r->traduzione && r->traduzione->accesa;
}

QString FinestraTraduzione::titolo() const {
  const auto r = riunione();
  return r ? q(r->titolo) : QString();
}

QString FinestraTraduzione::errore() const {
  // The model's error carries no meeting id, so it is shown just for the meeting being recorded
  // and not blamed on an archived one.
  if (!dalVivo()) return {};
  const auto e = modello_->erroreTraduzione();
  return e ? q(*e) : QString();
}

QString FinestraTraduzione::etichettaLingua() const {
  const auto r = riunione();
  const auto l = r ? traduzione::linguaAltri(*r) : std::nullopt;
  return trq("Gli altri parlano: ") + (l ? q(cervello::Lingue::nome(*l, modello_->interfacciaInglese())) : "…");
}

bool FinestraTraduzione::linguaFissata() const {
  const auto r = riunione();
  return r && r->linguaDelCanale(cervello::Canale::altri).fissata.has_value();
}

QVariantList FinestraTraduzione::lingue() const {
  QVariantList v;
  for (const auto& c : cervello::Lingue::codici())
    v.push_back(QVariantMap{{"codice", q(c)}, {"nome", q(cervello::Lingue::nome(c, modello_->interfacciaInglese()))}});
  return v;
}

bool FinestraTraduzione::conLink() const { return id_ && modello_->linkDalVivo(*id_).has_value(); }

QString FinestraTraduzione::etichettaLink() const {
  const int n = id_ ? modello_->spettatori(*id_) : 0;
  return trq("Link · ") + QString::number(n) + trq(" guardano");
}

qreal FinestraTraduzione::dimensione() const { return difetti_.valore(chiaveTesto); }
bool FinestraTraduzione::sempreSopra() const { return difetti_.valore(chiaveSopra); }

void FinestraTraduzione::impostaSempreSopra(bool sopra) {
  if (sopra == sempreSopra()) return;
  // Stored first, because applicaSopra reads the wanted state back from the setting.
  difetti_.imposta(chiaveSopra, sopra);
  applicaSopra();
  emit impostazioniCambiate();
}

void FinestraTraduzione::piuPiccolo() {
  difetti_.imposta(chiaveTesto, traduzione::piuPiccolo(dimensione()));
  // A separate signal from cambiata, so a new text size does not make QML rebuild the rows.
  emit impostazioniCambiate();
}

void FinestraTraduzione::piuGrande() {
  difetti_.imposta(chiaveTesto, traduzione::piuGrande(dimensione()));
  emit impostazioniCambiate();
}

QVariantList FinestraTraduzione::colonne() const {
  QVariantList v;
  const auto r = riunione();
  if (!r) return v;
  const bool inglese = modello_->interfacciaInglese();
  for (const auto& c : colonneDi(*r)) {
    // When both names are the same text, nome is sent empty so that the header need not show it
    // twice.
    const auto nativo = cervello::Lingue::nomeNativo(c), nome = cervello::Lingue::nome(c, inglese);
    v.push_back(QVariantMap{{"codice", q(c)},
                            {"nomeNativo", q(nativo)},
                            {"nome", nativo == nome ? QString() : q(nome)},
                            {"destra", cervello::Lingue::destraASinistra(c)}});
  }
  return v;
}

bool FinestraTraduzione::puoAggiungere() const {
  const auto r = riunione();
  // Four columns are the limit: three still leave room for one more, four do not. aggiungiColonna
  // applies the same bound.
  return r && colonneDi(*r).size() <= 3;
}

QVariantList FinestraTraduzione::codiciPer(int posizione) const {
  QVariantList v;
  const auto r = riunione();
  if (!r) return v;
  (void)posizione;  // a column's own code is a column too, so never offered
  for (const auto& c : traduzione::codiciLiberi(colonneDi(*r)))
    v.push_back(QVariantMap{{"codice", q(c)}, {"nome", q(cervello::Lingue::nome(c, modello_->interfacciaInglese()))}});
  return v;
}

// Stored sentences and pauses come first, then the provisional sentences at the end. QML tells
// them apart by "tipo", and the keys present differ with it.
QVariantList FinestraTraduzione::righe() const {
  QVariantList v;
  const auto r = riunione();
  if (!r) return v;
  const auto colonne = colonneDi(*r);
  for (const auto& riga : r->righe()) {
    if (const auto* t = std::get_if<cervello::RigaTrascrizione>(&riga.valore)) {
      QVariantList celle;
      // One cell per column, in the order of colonne(), so that cells and headers line up by
      // index.
      for (const auto& c : colonne) {
        const auto cella = traduzione::testoCella(*r, *t, c, colonne);
        celle.push_back(QVariantMap{{"testo", q(cella.testo)},
                                    {"tono", tono(cella.tono)},
                                    {"piccolo", cella.piccolo},
                                    {"detta", t->segmento.lingua == c},
                                    {"destra", cervello::Lingue::destraASinistra(c)}});
      }
      v.push_back(QVariantMap{{"tipo", "intervento"},
                              {"parlante", q(r->nomeParlante(t->segmento))},
                              {"io", t->segmento.canale == cervello::Canale::io},
                              {"orario", q(cervello::formattaOrario(t->segmento.da))},
                              {"celle", celle}});
    } else if (const auto* p = std::get_if<cervello::Pausa>(&riga.valore)) {
      v.push_back(QVariantMap{{"tipo", "pausa"},
                              {"testo", trq("— pausa (") + q(cervello::formattaOrario(p->durata)) + trq(") —")}});
    }
  }
  for (const auto& f : modello_->provvisorieDaMostrare(r->id)) {
    // Provisional text goes in its source column alone. With three columns and a source index of 1
    // the cells read "…", the text, "…"; if no index matches, all of them show "…".
    const auto sorgente = traduzione::colonnaSorgente(f.lingua, colonne);
    QVariantList celle;
    for (std::size_t i = 0; i < colonne.size(); ++i)
      celle.push_back(QVariantMap{{"testo", sorgente == i ? q(f.testo) : QStringLiteral("…")},
                                  {"tono", sorgente == i ? "secondario" : "terziario"},
                                  {"piccolo", false},
                                  {"detta", false},
                                  {"destra", cervello::Lingue::destraASinistra(colonne[i])}});
    // The speaker is named from the channel here, whereas a stored sentence is named from its
    // segment.
    v.push_back(QVariantMap{{"tipo", "provvisoria"},
                            {"parlante", q(r->nomeCanale(f.canale))},
                            {"orario", q(cervello::formattaOrario(f.da))},
                            {"celle", celle}});
  }
  return v;
}

bool FinestraTraduzione::senzaRighe() const {
  const auto r = riunione();
  return !r || r->righe().empty();
}

int FinestraTraduzione::segmenti() const {
  const auto r = riunione();
  // Counts segments, so pauses and provisional sentences are not included.
  return r ? int(r->segmenti.size()) : 0;
}

void FinestraTraduzione::impostaLinguaAltri(const QString& codice) {
  if (!id_) return;
  modello_->impostaLinguaCanale(*id_, codice.isEmpty() ? std::nullopt : std::optional(codice.toStdString()));
}

void FinestraTraduzione::creaLink() {
  if (id_) modello_->creaLinkDalVivo(*id_);
}
void FinestraTraduzione::copiaLink() {
  if (id_) modello_->copiaLinkDalVivo(*id_);
}
void FinestraTraduzione::chiudiLink() {
  if (id_) modello_->spegniLinkDalVivo(*id_);
}

void FinestraTraduzione::alternaTraduzione() {
  if (!id_) return;
  // A meeting that has no translation yet counts as off, so the first use goes to apriTraduzione.
  if (accesa()) modello_->spegniTraduzione(*id_);
  else modello_->apriTraduzione(*id_);
}

void FinestraTraduzione::cambiaColonna(int posizione, const QString& codice) {
  const auto r = riunione();
  if (!r) return;
  auto c = colonneDi(*r);
  // The -1 that codiciPer takes for a new column is refused here; new columns go through
  // aggiungiColonna.
  if (posizione < 0 || posizione >= int(c.size())) return;
  c[std::size_t(posizione)] = codice.toStdString();
  modello_->impostaTraduzione(r->id, std::move(c));
}

void FinestraTraduzione::togliColonna(int posizione) {
  const auto r = riunione();
  if (!r) return;
  auto c = colonneDi(*r);
  // The last column cannot be removed: a translation that has columns keeps at least one.
  if (posizione < 0 || posizione >= int(c.size()) || c.size() < 2) return;
  // A copy, not a reference, since std::erase shifts the elements while comparing. Removing
  // position 1 from {en, it, de} erases "it" and leaves {en, de}.
  const auto tolto = c[std::size_t(posizione)];
  std::erase(c, tolto);
  modello_->impostaTraduzione(r->id, std::move(c));
}

void FinestraTraduzione::aggiungiColonna(const QString& codice) {
  const auto r = riunione();
  if (!r) return;
  auto c = colonneDi(*r);
  if (c.size() > 3) return;
  // The code is expected to come from codiciPer, which leaves out those already used as columns.
  c.push_back(codice.toStdString());
  modello_->impostaTraduzione(r->id, std::move(c));
}

}  // namespace velanto
