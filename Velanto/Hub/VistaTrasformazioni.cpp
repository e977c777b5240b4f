/*
 * Holds the transforms in memory, turns them into rows and editor values for the page, and writes
 * them back as one list. salva, togli and ripristina each build a complete new list and hand it to
 * scrivi, which replaces the one shown and has scriviFile put it on disk, with a repeating task
 * when that fails. The automatic transform lives apart, in the settings, as an id that is looked
 * up in the list at each read.
 */
#include "Velanto/Hub/VistaTrasformazioni.hpp"

#include <fmt/format.h>

#include <QPointer>

#include <algorithm>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Riprova.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {

namespace {
QString qsT(const std::string& s) { return QString::fromStdString(s); }
bool vuotoT(const QString& s) {
  const auto testo = s.toStdString();
  return fondamenta::testo::rifila(testo, fondamenta::testo::Insieme::spazi).empty();
}
}  // namespace

// c_ is declared before voci_, so the path is read from the member already filled by the move.
// Swapping the two declarations would read it before it exists.
VistaTrasformazioni::VistaTrasformazioni(Collaboratori c, QObject* genitore)
    : QObject(genitore), c_(std::move(c)), voci_(nucleo::Trasformazioni::carica(c_.file)) {
  // The warning about a missing key goes as soon as one is added, with the page open.
  if (c_.osservaAI) osservaAI_ = c_.osservaAI([this] { emit cambiata(); });
}

VistaTrasformazioni::~VistaTrasformazioni() { riprova_.annulla(); }

QVariantList VistaTrasformazioni::voci() const {
  QVariantList l;
  for (const auto& t : voci_)
    l.push_back(QVariantMap{{"id", qsT(t.id)},
                            {"nome", qsT(t.nome)},
                            {"descrizione", qsT(t.descrizione)},
                            {"tasto", t.scorciatoia ? QStringLiteral("Ctrl+Alt+") + QString::number(*t.scorciatoia)
                                                    : QStringLiteral("—")}});
  return l;
}

QVariantList VistaTrasformazioni::opzioniAutomatica() const {
  QVariantList l{qsT(fondamenta::tr("Nessuna"))};
  for (const auto& t : voci_) l.push_back(qsT(t.nome));
  return l;
}

// Shifts by one for the "Nessuna" that opzioniAutomatica puts first: the id of voci_[2] gives 3. A
// stored value that is not a string counts as none.
int VistaTrasformazioni::indiceAutomatica() const {
  if (!c_.impostazioni) return 0;
  const auto v = c_.impostazioni->valore("idTrasformazioneAutomatica");
  if (!v.is_string()) return 0;
  for (std::size_t i = 0; i < voci_.size(); ++i)
    if (voci_[i].id == v.get<std::string>()) return static_cast<int>(i) + 1;
  return -1;  // a transform no longer in the list: no option selected
}

// The reverse of indiceAutomatica: option 3 stores the id of voci_[2]. An id survives the
// reordering done by salva, which a position would not. Zero, negative and too large indices store
// null.
void VistaTrasformazioni::scegliAutomatica(int indice) {
  if (!c_.impostazioni) return;
  if (indice <= 0 || static_cast<std::size_t>(indice) > voci_.size())
    c_.impostazioni->assegna("idTrasformazioneAutomatica", nullptr);
  else
    c_.impostazioni->assegna("idTrasformazioneAutomatica", voci_[static_cast<std::size_t>(indice) - 1].id);
  emit cambiata();
}

QString VistaTrasformazioni::testoPrompt() const {
  const std::string tasto = c_.impostazioni ? c_.impostazioni->etichetteTasti()[1] : std::string();
  // The translated text is known only at run time, so fmt::runtime is needed to get past the
  // compile-time format check. A translation must remain a valid format string, with {} where the
  // key goes.
  return qsT(fmt::format(
      fmt::runtime(fondamenta::tr(
          "Con {} di' cosa ti serve: all'AI arriva un prompt da esperto (ruolo, obiettivo, metodo, formato), nella "
          "forma dell'app in cui incolli: Claude Code e gli editor, Claude, ChatGPT, Gemini. Non inventa niente: se "
          "manca qualcosa, fa chiedere all'AI. Il tasto si cambia nelle Impostazioni.")),
      tasto));
}

// An empty scorciatoia equals no digit, so transforms without a shortcut hold nothing. With 1, 2
// and 4 held the result is 3.
int VistaTrasformazioni::primaCifraLibera() const {
  for (int d = 1; d <= 9; ++d)
    if (std::none_of(voci_.begin(), voci_.end(), [&](const auto& t) { return t.scorciatoia == d; })) return d;
  return 0;
}

// Leaves out the transform `id` itself, so its own digit stays open to it in cifre and puoSalvare.
std::set<int> VistaTrasformazioni::cifreOccupate(const std::string& id) const {
  std::set<int> s;
  for (const auto& t : voci_)
    if (t.id != id && t.scorciatoia) s.insert(*t.scorciatoia);
  return s;
}

// The id is made before anything is stored. salva then finds no entry with it and adds one instead
// of replacing.
QVariantMap VistaTrasformazioni::nuova() const {
  return {{"id", qsT(fondamenta::Uuid::casuale().testo())}, {"nome", QString()},        {"descrizione", QString()},
          {"istruzioni", QString()},                        {"scorciatoia", primaCifraLibera()}, {"nuova", true}};
}

QVariantMap VistaTrasformazioni::perModifica(const QString& id) const {
  for (const auto& t : voci_)
    if (qsT(t.id) == id)
      return {{"id", id},
              {"nome", qsT(t.nome)},
              {"descrizione", qsT(t.descrizione)},
              {"istruzioni", qsT(t.istruzioni)},
              {"scorciatoia", t.scorciatoia.value_or(0)},
              {"nuova", false}};
  return {};
}

// Held digits stay in the list, only marked, so an option's position equals its digit and position
// 0 means none.
QStringList VistaTrasformazioni::cifre(const QString& id) const {
  const auto occupate = cifreOccupate(id.toStdString());
  QStringList l{qsT(fondamenta::tr("Nessuna"))};
  for (int d = 1; d <= 9; ++d)
    l.push_back(occupate.contains(d) ? QStringLiteral("Ctrl+Alt+%1").arg(d) + qsT(fondamenta::tr(" (occupata)"))
                                     : QStringLiteral("Ctrl+Alt+%1").arg(d));
  return l;
}

// Text made of spaces alone counts as empty. salva does not repeat these checks.
bool VistaTrasformazioni::puoSalvare(const QString& id, const QString& nome, const QString& istruzioni,
                                     int cifra) const {
  if (vuotoT(nome) || vuotoT(istruzioni)) return false;
  return cifra == 0 || !cifreOccupate(id.toStdString()).contains(cifra);
}

void VistaTrasformazioni::scrivi(std::vector<cervello::Trasformazione> elenco) {
  // The page keeps showing what the user made; until it is written, it says so.
  voci_ = std::move(elenco);
  // A retry starts only when the write failed and no earlier retry is still going. One is enough,
  // because scriviFile writes voci_ as it stands at each attempt, later edits included.
  if (!scriviFile() && riprova_.finito()) {
    riprova_ = fondamenta::riprovaOgni(
        fondamenta::principale(), kRiprova,
        [io = QPointer<VistaTrasformazioni>(this)]() -> fondamenta::Compito<bool> { co_return !io || io->scriviFile(); },
        "trasformazioni.riprova");
  }
  emit cambiata();
}

// Turns any exception into the page's error text. cambiata goes out only when that text differs,
// so retries failing in the same way do not refresh the page each time, while the first success
// clears the message.
bool VistaTrasformazioni::scriviFile() {
  QString errore;
  try {
    nucleo::Trasformazioni::salva(voci_, c_.file);
  } catch (...) {
    errore = qsT(fondamenta::tr("Non salvato: ") + fondamenta::descrizioneDi(std::current_exception()) +
                 fondamenta::tr(" Riprovo tra poco."));
  }
  if (errore != errore_) {
    errore_ = errore;
    emit cambiata();
  }
  return errore_.isEmpty();
}

// Drops the entry with the same id, appends the new one and sorts by digit, with 99 placing those
// without a digit last. Digits 3, none, 1 become 1, 3, none; entries that tie keep their order.
void VistaTrasformazioni::salva(const QString& id, const QString& nome, const QString& descrizione,
                                const QString& istruzioni, int cifra) {
  cervello::Trasformazione t{id.toStdString(), nome.toStdString(), descrizione.toStdString(),
                             istruzioni.toStdString(), cifra > 0 ? std::optional<int>(cifra) : std::nullopt};
  std::vector<cervello::Trasformazione> elenco;
  for (const auto& x : voci_)
    if (x.id != t.id) elenco.push_back(x);
  // Moved only here, since the loop above still reads t.id.
  elenco.push_back(std::move(t));
  std::stable_sort(elenco.begin(), elenco.end(),
                   [](const auto& a, const auto& b) { return a.scorciatoia.value_or(99) < b.scorciatoia.value_or(99); });
  scrivi(std::move(elenco));
}

void VistaTrasformazioni::togli(const QString& id) {
  const auto it = std::find_if(voci_.begin(), voci_.end(), [&](const auto& t) { return qsT(t.id) == id; });
  // The trash comes first: when there is none, or it does not take the transform, the list stays
  // as it was.
  if (it == voci_.end() || !c_.cestino || !c_.cestino->mettiTrasformazione(*it)) return;
  std::vector<cervello::Trasformazione> elenco;
  for (const auto& x : voci_)
    if (qsT(x.id) != id) elenco.push_back(x);
  scrivi(std::move(elenco));
}

// Replaces the whole list, the user's own transforms included.
void VistaTrasformazioni::ripristina() { scrivi(nucleo::Trasformazioni::predefinite()); }

}  // namespace velanto
