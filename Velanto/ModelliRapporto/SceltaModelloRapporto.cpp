/*
 * Gathers the templates and languages offered for a new report, holds the current choice and hands
 * it to the receiver. The template lists are rebuilt at every request, so conferma can see other
 * contents than gruppi showed if a file changed in between. The setters share one signal and stay
 * silent when the value is unchanged. preseleziona belongs before the user's own choice, because
 * it replaces the chosen template. The meeting is read only to order the languages and to suggest
 * one for an email.
 */
#include "Velanto/ModelliRapporto/SceltaModelloRapporto.hpp"

#include <QCoreApplication>

#include <algorithm>

#include "Cervello/Glossario/Condivisi.hpp"
#include "Cervello/Riunioni/Lingue.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {

namespace {

QString qsScelta(const std::string& s) { return QString::fromStdString(s); }
// The context is a fixed string, not the class name: a catalogue entry under another context is
// not found, and Qt then gives back the source text.
QString trScelta(const char* t) { return QCoreApplication::translate("SceltaModello", t); }

// The id goes out whole, because impostaScelto takes it back and conferma compares it as it is.
QVariantMap gruppoScelta(const QString& titolo, const std::vector<cervello::ModelloRiassunto>& modelli) {
  QVariantList l;
  for (const auto& m : modelli) {
    // The description, else the instructions.
    const auto testo = !m.descrizione.empty() ? m.descrizione : m.istruzioni.value_or(std::string());
    l.push_back(QVariantMap{{"id", qsScelta(m.id)}, {"nome", qsScelta(m.nome)}, {"testo", qsScelta(testo)}});
  }
  return QVariantMap{{"titolo", titolo}, {"modelli", l}};
}

}  // namespace

SceltaModelloRapporto::SceltaModelloRapporto(Collaboratori c, QObject* genitore)
    : QObject(genitore), c_(std::move(c)) {}

// The interface language picks the built-in texts; the report language in lingua_ has no part in
// it.
std::vector<cervello::ModelloRiassunto> SceltaModelloRapporto::predefiniti() const {
  return cervello::ModelloRiassunto::predefiniti(c_.inglese ? cervello::LinguaDettatura::en
                                                            : cervello::LinguaDettatura::it);
}

std::vector<cervello::ModelloRiassunto> SceltaModelloRapporto::personali() const {
  std::vector<cervello::ModelloRiassunto> l;
  for (const auto& m : nucleo::ModelliRiassunto::caricaModelliPersonali(c_.filePersonali))
    l.push_back(m.comeModelloRiassunto());
  return l;
}

std::vector<cervello::ModelloRiassunto> SceltaModelloRapporto::delTeam() const {
  std::optional<std::string> dati;
  try {
    // A missing file and an unreadable one both reach the decoder as no value, so neither failure
    // leaves this method.
    dati = fondamenta::FileAtomico::leggiSePresente(c_.fileTeam);
  } catch (const std::exception&) {
    dati.reset();  // unreadable counts as no data
  }
  std::vector<cervello::ModelloRiassunto> l;
  for (const auto& m : cervello::Condivisi::decodificaModelli(dati)) l.push_back(m.comeModelloRiassunto());
  return l;
}

QVariantList SceltaModelloRapporto::gruppi() const {
  QVariantList l{gruppoScelta(trScelta("Di Velanto"), predefiniti())};
  // Each list is kept in a local, so its file is read once for both the test and the group.
  if (auto p = personali(); !p.empty()) l.push_back(gruppoScelta(trScelta("I miei"), p));
  if (auto t = delTeam(); !t.empty()) l.push_back(gruppoScelta(trScelta("Del team"), t));
  return l;
}

// The order is by likely use: translation columns, then languages heard in the segments, then all
// the known codes. The first occurrence wins, so columns it, en and segments en, de give it, en,
// de and then the remaining codes.
std::vector<std::string> SceltaModelloRapporto::codiciLingue() const {
  std::vector<std::string> tutti;
  if (c_.riunione) {
    if (c_.riunione->traduzione)
      tutti.insert(tutti.end(), c_.riunione->traduzione->colonne.begin(), c_.riunione->traduzione->colonne.end());
    for (const auto& s : c_.riunione->segmenti)
      if (s.lingua) tutti.push_back(*s.lingua);
  }
  const auto& codici = cervello::Lingue::codici();
  tutti.insert(tutti.end(), codici.begin(), codici.end());
  std::vector<std::string> unici;
  for (auto& c : tutti)
    if (std::find(unici.begin(), unici.end(), c) == unici.end()) unici.push_back(std::move(c));
  return unici;
}

QVariantList SceltaModelloRapporto::lingue() const {
  // The empty value is the one conferma turns into no language at all.
  QVariantList l{QVariantMap{{"valore", QString()}, {"nome", trScelta("Di serie")}}};
  for (const auto& c : codiciLingue())
    l.push_back(QVariantMap{{"valore", qsScelta(c)}, {"nome", qsScelta(cervello::Lingue::nome(c, c_.inglese))}});
  return l;
}

void SceltaModelloRapporto::impostaScelto(const QString& id) {
  if (id == scelto_) return;
  scelto_ = id;
  // Runs before the signal, so one cambiata covers both the template and the language it may have
  // set.
  if (scelto_ == QLatin1String("email")) linguaPerEmail();
  emit cambiata();
}

void SceltaModelloRapporto::impostaLinguaScelta(const QString& l) {
  if (l == lingua_) return;
  lingua_ = l;
  emit cambiata();
}

void SceltaModelloRapporto::impostaPrincipale(bool v) {
  if (v == principale_) return;
  principale_ = v;
  emit cambiata();
}

// A follow-up email goes out in the other participants' language when it is not the user's.
void SceltaModelloRapporto::linguaPerEmail() {
  // A language already chosen is never overwritten.
  if (!lingua_.isEmpty() || !c_.riunione) return;
  const auto canale = c_.riunione->linguaDelCanale(cervello::Canale::altri);
  // A language fixed for the channel wins over the other one it carries; with neither there is
  // nothing to suggest.
  const auto altri = canale.fissata ? canale.fissata : canale.lingua;
  if (!altri) return;
  std::string mia;
  if (c_.riunione->traduzione)
    mia = c_.riunione->traduzione->mia;
  else if (c_.impostazioni)
    mia = c_.impostazioni->linguaMia(c_.inglese);
  // With the others on "de" and the user on "it" the choice becomes "de"; with both on "it" it
  // stays empty.
  if (*altri != mia) lingua_ = qsScelta(*altri);
}

void SceltaModelloRapporto::preseleziona() {
  if (!c_.impostazioni) return;
  // Passing through the setter means a default of "email" also gets its language suggestion. A
  // value that is not a string leaves the current choice alone.
  const auto& v = c_.impostazioni->valore("modelloRiassunto");
  if (v.is_string()) impostaScelto(qsScelta(v.get<std::string>()));
}

bool SceltaModelloRapporto::conferma() {
  std::vector<cervello::ModelloRiassunto> tutti = predefiniti();
  for (auto&& l : {personali(), delTeam()}) tutti.insert(tutti.end(), l.begin(), l.end());
  const auto id = scelto_.toStdString();
  // The lists were just read again, so a template removed since it was chosen is not found and
  // nothing is called. On equal ids the first wins: built-in, then personal, then team.
  auto it = std::find_if(tutti.begin(), tutti.end(), [&](const auto& m) { return m.id == id; });
  if (it == tutti.end() || !c_.scegli) return false;
  c_.scegli(*it, principale_, lingua_.isEmpty() ? std::nullopt : std::optional(lingua_.toStdString()));
  return true;
}

}  // namespace velanto
