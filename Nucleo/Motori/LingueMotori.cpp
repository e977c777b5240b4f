/*
 * Works out which engines transcribe a dictation language and builds the notices that say so.
 * TabellaToken supplies the service's languages from the file beside its model, and LingueMotori
 * combines them with the recogniser's list. The notices rest on motoriPer and note, which keep "no
 * engine serves it" apart from "not known yet". Their texts are translated first and get the names
 * filled in afterwards. Separate helpers judge whether a recording held speech and map stored
 * engine labels to visible names.
 */
#include "Nucleo/Motori/LingueMotori.hpp"

#include <cctype>
#include <sstream>

#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Storico/PerStorico.hpp"

namespace nucleo {

using cervello::LinguaDettatura;
using fondamenta::tr;

namespace {

// The header is four short lines; a longer first line is not a token table.
constexpr std::size_t kRigheIntestazione = 4;
constexpr std::size_t kRigaMassima = 4096;

// Translates first, then fills the first "%@", since a translation may put the language elsewhere
// in the sentence. A text without the placeholder comes back unchanged.
std::string conLingua(std::string_view chiave, LinguaDettatura lingua) {
  auto t = tr(chiave);
  if (auto p = t.find("%@"); p != std::string::npos) t.replace(p, 2, nomeLingua(lingua));
  return t;
}

bool contiene(const std::vector<std::string>& v, std::string_view s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

}  // namespace

std::optional<TabellaToken> TabellaToken::leggi(const std::filesystem::path& file) {
  fondamenta::FileInLettura in(file);
  std::string riga;
  if (!in || !std::getline(in, riga) || riga != "velanto-vocabolario 1") return std::nullopt;
  TabellaToken t;
  // The count starts at 1 because the first line is already read, so at most three more follow. An
  // overlong line ends the loop but keeps the fields found before it.
  for (std::size_t n = 1; n < kRigheIntestazione && std::getline(in, riga) && riga.size() < kRigaMassima; ++n) {
    if (riga.rfind("nome ", 0) == 0) t.nome = riga.substr(5);
    if (riga.rfind("lingue ", 0) == 0) {
      std::istringstream s(riga.substr(7));
      for (std::string l; s >> l;) t.lingue.push_back(l);
    }
  }
  if (t.lingue.empty()) return std::nullopt;
  return t;
}

std::filesystem::path TabellaToken::di(const std::filesystem::path& modello) {
  return modello.parent_path() / "vocabolario.txt";
}

// The service comes before the recogniser, and rigaLingua shows the names in this order.
std::vector<std::string> LingueMotori::motoriPer(LinguaDettatura lingua) const {
  std::vector<std::string> r;
  const auto codice = cervello::nome(lingua);
  if (servizio && contiene(servizio->lingue, codice)) r.emplace_back(nomeServizioVisibile);
  if (contiene(riserva, codice)) r.emplace_back(nomeRiconoscitoreVisibile);
  return r;
}

// With a service, only its model decides, even when `riserva` already lists languages. Without
// one, an empty `riserva` counts as unknown.
bool LingueMotori::note() const {
  // The service's model not known yet, or no engine whose languages can be known.
  if (conServizio) return servizio.has_value();
  return !riserva.empty();
}

bool LingueMotori::nonServita(LinguaDettatura lingua) const { return note() && motoriPer(lingua).empty(); }

// When several languages are served, the order of tutteLingueDettatura decides.
std::optional<LinguaDettatura> LingueMotori::servita() const {
  if (!note()) return std::nullopt;
  for (auto l : cervello::tutteLingueDettatura)
    if (!motoriPer(l).empty()) return l;
  return std::nullopt;
}

std::string nomeLingua(LinguaDettatura lingua) {
  return lingua == LinguaDettatura::it ? tr("l'italiano") : tr("l'inglese");
}

std::string etichettaLingua(LinguaDettatura lingua) { return lingua == LinguaDettatura::it ? "Italiano" : "English"; }

std::string rigaLingua(const LingueMotori& lingue, LinguaDettatura lingua) {
  auto motori = lingue.motoriPer(lingua);
  // No engine can mean two things: all are known and none fits, or the service's model is still to
  // come.
  if (motori.empty())
    return etichettaLingua(lingua) + " · " +
           (lingue.nonServita(lingua) ? tr("nessun motore installato") : tr("dopo l'installazione della voce"));
  std::string elenco;
  for (const auto& m : motori) elenco += (elenco.empty() ? "" : ", ") + m;
  return etichettaLingua(lingua) + " · " + elenco;
}

std::optional<std::string> avvisoLingua(const LingueMotori& lingue, LinguaDettatura lingua) {
  if (!lingue.nonServita(lingua)) return std::nullopt;
  return conLingua("Nessun motore installato trascrive %@", lingua);
}

std::optional<std::string> avvisoLinguaAllAvvio(const LingueMotori& lingue, LinguaDettatura lingua) {
  if (!lingue.nonServita(lingua)) return std::nullopt;
  return conLingua("Nessun motore installato trascrive %@: cambia lingua in Impostazioni › Generale", lingua);
}

// With English chosen and Italian as the default, the untranslated text reads "Detti in inglese:
// l'italiano non lo trascrive nessun motore installato…". The first name has no article, the
// second has one.
std::string avvisoLinguaScelta(LinguaDettatura scelta, LinguaDettatura predefinita) {
  auto t = tr("Detti in %1: %2 non lo trascrive nessun motore installato (Impostazioni › Generale)");
  // Within an Italian sentence the language is named in Italian, not as the picker labels it.
  const auto nome = scelta == LinguaDettatura::it ? tr("italiano") : tr("inglese");
  if (auto p = t.find("%1"); p != std::string::npos) t.replace(p, 2, nome);
  if (auto p = t.find("%2"); p != std::string::npos) t.replace(p, 2, nomeLingua(predefinita));
  return t;
}

namespace {
// Returns nothing when the engines are not known, when none serves a language and when two or more
// languages are served.
std::optional<LinguaDettatura> unicaServita(const LingueMotori& lingue) {
  if (!lingue.note()) return std::nullopt;
  std::optional<LinguaDettatura> unica;
  for (auto l : cervello::tutteLingueDettatura) {
    if (lingue.motoriPer(l).empty()) continue;
    if (unica) return std::nullopt;
    unica = l;
  }
  return unica;
}
}  // namespace

std::optional<std::string> avvisoSoloLingua(const LingueMotori& lingue) {
  auto l = unicaServita(lingue);
  if (!l) return std::nullopt;
  return conLingua("Qui la dettatura trascrive solo %@", *l);
}

std::optional<std::string> avvisoSoloLinguaOra(const LingueMotori& lingue) {
  if (!lingue.conServizio || lingue.servizio) return avvisoSoloLingua(lingue);
  // On the copy, note() judges by `riserva` alone. With a recogniser for English only and the
  // service not installed, avvisoSoloLingua gives nothing for `lingue` but names English for the
  // copy.
  auto soloRiserva = lingue;
  soloRiserva.conServizio = false;
  return avvisoSoloLingua(soloRiserva);
}

std::string avvisoVuotoConVoce(const LingueMotori& lingue) {
  if (auto l = unicaServita(lingue))
    return conLingua("Non ho sentito parole: forse hai parlato in un'altra lingua (qui si trascrive solo %@)", *l);
  return tr("Non ho sentito parole: forse hai parlato in una lingua che qui non si trascrive");
}

// The loud frames need not be adjacent: 15 frames of 320 samples, 4800 in all, are enough anywhere
// in the recording. A last piece shorter than a frame is ignored, so shorter recordings never
// pass.
bool conVoceChiara(const std::vector<float>& campioni) {
  constexpr std::size_t kQuadro = 320;       // 20 ms at 16 kHz
  constexpr std::size_t kQuadriVoce = 15;    // 0.3 s
  constexpr double kSoglia = 0.02 * 0.02;    // mean square of the RMS threshold
  std::size_t forti = 0;
  for (std::size_t i = 0; i + kQuadro <= campioni.size(); i += kQuadro) {
    double somma = 0;
    for (std::size_t j = i; j < i + kQuadro; ++j) somma += static_cast<double>(campioni[j]) * campioni[j];
    // Comparing the mean square with 0.0004 spares a square root per frame. The count rises only
    // for frames above the threshold.
    if (somma / kQuadro > kSoglia && ++forti >= kQuadriVoce) return true;
  }
  return false;
}

std::string codiceLingua(std::string_view bcp47) {
  // Without a separator the position is npos and substr takes the whole string, so "it" stays "it"
  // and "en_US" becomes "en".
  auto fine = bcp47.find_first_of("-_");
  std::string c(bcp47.substr(0, fine));
  // The cast matters: tolower is undefined for negative char values other than EOF.
  for (auto& x : c) x = static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
  return c;
}

std::string nomeMotoreVisibile(std::string_view etichetta) {
  if (etichetta.rfind("apple-", 0) == 0) return nomeRiconoscitoreVisibile;
  if (etichetta == "mlx-whisper" || etichetta == "parakeet") return nomeServizioVisibile;
  return std::string(etichetta);
}

std::optional<std::string> avvisoRiserva(const std::string& motore, const std::vector<std::string>& note) {
  auto chi = PerStorico::etichettaMotore(motore, note);
  // Stored labels are compared, not visible names, so two labels that share a visible name still
  // count as different engines.
  if (chi == motore) return std::nullopt;
  auto t = tr("Scritto da %1 al posto di %2");
  if (auto p = t.find("%1"); p != std::string::npos) t.replace(p, 2, nomeMotoreVisibile(chi));
  if (auto p = t.find("%2"); p != std::string::npos) t.replace(p, 2, nomeMotoreVisibile(motore));
  return t;
}

}  // namespace nucleo
