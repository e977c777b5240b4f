/*
 * Converts the user's transforms to and from JSON text, supplies the built-in pair, and builds the
 * request and cleans the answer of a rewriting by a language model. The list functions go through
 * to_json and from_json, so the two must keep the same keys. For a rewriting, richiesta comes
 * first and pulisci later takes the model's answer together with the text sent, which it needs to
 * judge the answer's length. Nothing is kept between calls.
 */
#include "Cervello/Prompt/Trasformazioni.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Cervello/Prompt/TrasformazioneJson.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

namespace {

// Both prompts serve predefinite and promptDiSerie: after a change of wording here, a stored copy
// of the old text no longer counts as the built-in one.
constexpr std::string_view kPromptIt =
    "Riscrivi il testo come un prompt chiaro e ben strutturato per un assistente AI: l'obiettivo, il contesto, i "
    "vincoli e il risultato atteso, in punti brevi se servono. Tieni tutte le informazioni e la lingua del testo. Non "
    "rispondere al prompt e non svolgere il compito: scrivi solo il prompt.";
constexpr std::string_view kPromptEn =
    "Rewrite the text as a clear, well-structured prompt for an AI assistant: the goal, the context, the constraints "
    "and the expected result, in short bullet points if helpful. Keep all the information and the language of the "
    "text. Don't answer the prompt or do the task: write only the prompt.";

std::string rifilato(std::string_view t) { return std::string(fondamenta::testo::rifila(t)); }

}  // namespace

bool Trasformazione::promptDiSerie() const {
  if (id != "prompt") return false;
  // Either language matches, whichever is in use now; name, description and shortcut may differ.
  const auto t = fondamenta::testo::rifila(istruzioni);
  return t == kPromptIt || t == kPromptEn;
}

namespace Trasformazioni {

std::vector<Trasformazione> predefinite(bool inglese) {
  if (inglese)
    return {{"polish", "Polish", "Clearer and more concise",
             "Make the text clearer and more concise: remove repetition and roundabout phrasing, and fix the "
             "punctuation. Don't change the meaning, the tone or the language, and don't add information.",
             1},
            {"prompt", "Prompt Engineer", "A clear prompt for an AI assistant", std::string(kPromptEn), 2}};
  return {{"polish", "Polish", "Più chiaro e più conciso",
           "Rendi il testo più chiaro e più conciso: togli ripetizioni e giri di parole, sistema la punteggiatura. Non "
           "cambiare il significato, il tono né la lingua, e non aggiungere informazioni.",
           1},
          {"prompt", "Prompt Engineer", "Un prompt chiaro per un assistente AI", std::string(kPromptIt), 2}};
}

}  // namespace Trasformazioni

void to_json(nlohmann::json& o, const Trasformazione& t) {
  // Each inner pair starts with a string, so the library builds an object, replacing whatever o
  // held.
  o = {{"id", t.id}, {"nome", t.nome}, {"descrizione", t.descrizione}, {"istruzioni", t.istruzioni}};
  if (t.scorciatoia) o["scorciatoia"] = *t.scorciatoia;
}

// Fields are written as they are checked, so a throw can leave t half filled; decodifica then
// drops the whole list. Unknown keys are ignored.
void from_json(const nlohmann::json& e, Trasformazione& t) {
  if (!e.is_object()) throw fondamenta::ErroreJson("trasformazione: non è un oggetto");
  for (auto [chiave, campo] : {std::pair{"id", &t.id}, std::pair{"nome", &t.nome},
                               std::pair{"descrizione", &t.descrizione}, std::pair{"istruzioni", &t.istruzioni}}) {
    auto it = e.find(chiave);
    if (it == e.end() || !it->is_string()) throw fondamenta::ErroreJson(std::string("trasformazione: ") + chiave);
    *campo = it->get<std::string>();
  }
  // t may hold an earlier shortcut; a missing or null key must leave none.
  t.scorciatoia.reset();
  if (auto it = e.find("scorciatoia"); it != e.end() && !it->is_null()) {
    // A fraction such as 1.5 or a string such as "1" is refused, not converted.
    if (!it->is_number_integer()) throw fondamenta::ErroreJson("trasformazione: scorciatoia");
    t.scorciatoia = it->get<int>();
  }
}

namespace Trasformazioni {

std::optional<std::vector<Trasformazione>> decodifica(const std::optional<std::string>& dati) {
  if (!dati) return std::nullopt;
  nlohmann::json j;
  try {
    j = fondamenta::Json::analizza(*dati);
  } catch (const fondamenta::ErroreJson&) {
    return std::nullopt;
  }
  // An empty array passes and gives an empty list, which callers can tell from nullopt.
  if (!j.is_array()) return std::nullopt;
  std::vector<Trasformazione> elenco;
  try {
    for (const auto& e : j) elenco.push_back(e.get<Trasformazione>());
  } catch (const fondamenta::ErroreJson&) {
    return std::nullopt;
  }
  return elenco;
}

std::string codifica(const std::vector<Trasformazione>& elenco) { return codifica(elenco, {}); }

std::string codifica(const std::vector<Trasformazione>& elenco, const std::vector<nlohmann::json>& illeggibili) {
  // Made an array explicitly: with nothing to add, a default value would be written as null
  // instead of [].
  nlohmann::json j = nlohmann::json::array();
  for (const auto& t : elenco) j.push_back(t);
  for (const auto& e : illeggibili) j.push_back(e);
  return j.dump(2);  // object keys come out sorted; "/" is never escaped
}

}  // namespace Trasformazioni

namespace Riscrittura {

RichiestaLLM richiesta(std::string_view testo, std::string_view istruzione) {
  const auto t = rifilato(testo);
  if (t.empty()) throw Errore(Errore::Caso::testoVuoto);
  RichiestaLLM r;
  r.sistema = std::string(sistema);
  r.utente = "<istruzione>\n" + std::string(istruzione) + "\n</istruzione>\n<testo>\n" + t + "\n</testo>";
  // Half a token per character plus 400, at most 8000: 1000 characters give 900, and the ceiling
  // is reached at 15200.
  r.tokenMassimi = std::min<int>(400 + static_cast<int>(fondamenta::testo::contaCaratteri(t) / 2), 8000);
  return r;
}

// The steps depend on their order: a preamble hides the opening quote, so it goes first. "Ecco:
// «Ciao»" becomes «Ciao», then Ciao.
std::string pulisci(std::string_view risposta, std::string_view ingresso) {
  std::string t = rifilato(risposta);
  for (std::string_view p : {"Ecco il testo riscritto:", "Ecco il testo:", "Ecco:", "Here is the rewritten text:",
                             "Here's the rewritten text:"})
    if (t.starts_with(p)) t = rifilato(std::string_view(t).substr(p.size()));
  const auto car = fondamenta::testo::caratteri(t);
  // Three characters at least, so a bare pair of quotes is not emptied. The cut uses each mark's
  // own size in bytes, since « takes two in UTF-8.
  if (car.size() >= 3 && ((car.front() == "\"" && car.back() == "\"") ||
                          (car.front() == "\u00AB" && car.back() == "\u00BB")))
    t = t.substr(car.front().size(), t.size() - car.front().size() - car.back().size());
  // The search restarts from the beginning after each removal, so a tag formed by the joining of
  // its two sides is found too.
  for (std::string_view tag : {"<testo>", "</testo>"})
    for (auto p = t.find(tag); p != std::string::npos; p = t.find(tag)) t.erase(p, tag.size());
  // Removed tags leave their line breaks behind; trimming again makes an answer of tags alone
  // count as empty.
  t = rifilato(t);
  if (t.empty()) throw Errore(Errore::Caso::uscitaSospetta);
  // For 100 characters sent, up to 1900 are accepted; the fixed 1500 leaves room for short texts
  // to grow.
  if (fondamenta::testo::contaCaratteri(t) > 4 * fondamenta::testo::contaCaratteri(ingresso) + 1500)
    throw Errore(Errore::Caso::uscitaSospetta);
  return t;
}

}  // namespace Riscrittura

}  // namespace cervello
