/*
 * Decides whether the field in front can receive the assistant's skill command, and builds both
 * that command and the skill file it invokes. accettaComando judges a terminal by its window title
 * and an agent application's field by role, label, address and emptiness. The two comando
 * functions write the skill's name, a length word and the request, which is the layout the text
 * from testo tells the assistant to expect. Command and skill take the length words from
 * cervello::nome, so a renamed length changes in both. scrivi stores the generated text under the
 * home folder or a given root.
 */
#include "Nucleo/Prompt/ClaudeCodeComando.hpp"

#include <cstdlib>

#include "Cervello/Codice/VibeCoding.hpp"
#include "Cervello/Formattazione/ScritturaPromptRichiesta.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"

namespace nucleo::ClaudeCode {

namespace {

using fondamenta::testo::Insieme;

// Strips spaces and tabs only, not line breaks. The result is a view into the argument and must
// not outlive it.
std::string_view rifilaSpazi(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// Empty pieces are kept: "a&&b" split at "&" gives "a", "" and "b", and an empty text gives one
// empty piece. The separator must not be empty, or the search would never advance.
std::vector<std::string_view> parti(std::string_view t, std::string_view separatore) {
  std::vector<std::string_view> p;
  std::size_t i = 0;
  while (true) {
    auto j = t.find(separatore, i);
    p.push_back(t.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + separatore.size();
  }
  return p;
}

// A malformed escape leaves the item as written.
std::string decodificaPercento(std::string_view t) {
  return cervello::VibeCoding::decodificaPercento(t).value_or(std::string(t));
}

bool titoloTerminale(const std::optional<std::string>& titolo) {
  if (!titolo || titolo->empty()) return false;
  static const std::string_view gusci[] = {"zsh", "-zsh", "bash", "-bash", "fish", "-fish", "sh", "-sh"};
  const auto pezzi = parti(*titolo, " \u2014 ");
  // Shell names are ruled out before anything is accepted, because a shell at its prompt would
  // receive the command itself. A title made of "Claude Code" and "zsh" is therefore refused.
  // Names must match a whole piece: "zsh" counts, "zsh 2" does not.
  for (auto p : pezzi)
    for (auto g : gusci)
      if (rifilaSpazi(p) == g) return false;
  if (titolo->find("Claude Code") != std::string::npos) return true;
  for (auto p : pezzi)
    if (rifilaSpazi(p).starts_with("\u2733 ")) return true;
  return false;
}

// Counts as empty only what is shown to be empty: with neither both texts nor a character count,
// the answer is false.
bool campoVuoto(const Campo& c) {
  if (c.testoPrima && c.testoDopo) {
    const auto unito = *c.testoPrima + *c.testoDopo;
    if (!fondamenta::testo::tuttoIn(unito, Insieme::spaziEACapo)) return false;
    if (!c.caratteri) return true;
    // The declared count guards against a partial reading. If the two texts join to one line break
    // but the field reports 10 characters, 1 >= 10 fails and the field is not empty. Lengths are
    // compared in UTF-16 units.
    return fondamenta::testo::lunghezzaUtf16(unito) >= *c.caratteri;
  }
  return c.caratteri && *c.caratteri == 0;
}

// Collapses each run of white space, line breaks included, to one space and drops it at both ends:
// "apri  il\nfile" becomes "apri il file".
std::string unaRiga(std::string_view r) {
  std::vector<std::string> pezzi;
  std::string corrente;
  for (std::string_view c : fondamenta::testo::Caratteri(r)) {
    if (fondamenta::testo::tuttoIn(c, Insieme::spaziEACapo)) {
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // gathered.
      if (!corrente.empty()) pezzi.push_back(std::move(corrente)), corrente.clear();
    } else {
      corrente += c;
    }
  }
  if (!corrente.empty()) pezzi.push_back(std::move(corrente));
  return cervello::StrumentiTesto::unisci(pezzi, " ");
}

}  // namespace

const std::string& indirizzoPlugin() {
  static const std::string indirizzo = "vscode://anthropic.claude-code/install-plugin?plugin=velanto&marketplace=" +
                                       std::string(marketplace);
  return indirizzo;
}

// Returns the first usable extension id in lower case: the query "a=1&extensionId=Foo.Bar#x" gives
// "foo.bar". Names are percent-decoded and compared without regard to case.
std::optional<std::string> estensione(const std::vector<std::string>& indirizzi) {
  for (const auto& indirizzo : indirizzi) {
    auto q = indirizzo.find('?');
    if (q == std::string::npos) continue;
    auto query = std::string_view(indirizzo).substr(q + 1);
    // Cuts the fragment off, which would otherwise end up in the last value.
    query = query.substr(0, query.find('#'));
    for (auto voce : parti(query, "&")) {
      auto uguale = voce.find('=');
      auto nomeVoce = decodificaPercento(voce.substr(0, uguale));
      if (fondamenta::testo::minuscolo(nomeVoce) != "extensionid") continue;
      // A name without "=" also settles this address; the search goes on with the next one, as it
      // does for an empty value.
      if (uguale == std::string_view::npos) break;
      auto valore = decodificaPercento(voce.substr(uguale + 1));
      if (!valore.empty()) return fondamenta::testo::minuscolo(valore);
      break;  // the first such item decides for this address
    }
  }
  return std::nullopt;
}

bool appAgente(const std::optional<std::string>& bundleID, const std::optional<std::string>& titoloFinestra) {
  return DestinazionePrompt::perApp(bundleID, titoloFinestra).tipo == DestinazionePrompt::Tipo::agente;
}

bool accettaComando(const Campo& c) {
  const auto d = DestinazionePrompt::perApp(c.bundleID, c.titoloFinestra);
  // For a terminal the title alone decides; role, label and content are not consulted.
  if (d.terminale) return titoloTerminale(c.titoloFinestra);
  if (d.tipo != DestinazionePrompt::Tipo::agente) return false;
  // From here on a missing property means refusal, so a field that could not be read fully does
  // not get the command.
  if (!c.ruolo || (*c.ruolo != "AXTextArea" && *c.ruolo != "AXTextField")) return false;
  const bool etichetta = (c.descrizione && rifilaSpazi(*c.descrizione) == "Message input") ||
                         (c.titolo && rifilaSpazi(*c.titolo) == "Message input");
  if (!etichetta) return false;
  // The extension id arrives in lower case, so this literal has to stay lower case. No id at all
  // compares as different and is refused.
  if (estensione(c.indirizzi) != "anthropic.claude-code") return false;
  return campoVuoto(c);
}

// The length word must come right after the command, since the skill reads its first word as the
// length. The request is flattened, so the whole command fits on one line.
std::string comando(std::string_view richiesta, cervello::LunghezzaPrompt lunghezza) {
  return std::string(comandoSkill) + " " + std::string(cervello::nome(lunghezza)) + " " + unaRiga(richiesta);
}

}  // namespace nucleo::ClaudeCode

namespace nucleo::SkillClaudeCode {

// Unlike ClaudeCode::comando, this does not pass the request through unaRiga, so it may span
// several lines; the skill's text says to treat them as one request.
std::string comando(std::string_view richiesta, cervello::LunghezzaPrompt lunghezza) {
  const auto righe = cervello::StrumentiTesto::normalizzaRighe(richiesta);
  return std::string(ClaudeCode::comandoSkill) + " " + std::string(cervello::nome(lunghezza)) + " " +
         std::string(fondamenta::testo::rifila(righe));
}

std::string testo() {
  using cervello::LunghezzaPrompt;
  // The qualification is needed: plain nome is the skill's own name in this namespace, used in the
  // "name:" line below.
  const auto parola = [](LunghezzaPrompt l) { return std::string(cervello::nome(l)); };
  auto nota = std::string(cervello::ScritturaPrompt::notaDettato());
  // The shared note is turned into a full sentence, to stand as an item of the list.
  nota = fondamenta::testo::primaMaiuscola(nota) + ".";
  // Each element becomes one line of the file, and neighbouring literals without a comma between
  // them join into the same line. The opening "---" must stay first, since the header block has to
  // begin the file.
  const std::vector<std::string> righe{
      "---",
      "name: " + std::string(nome),
      "description: Turns a request dictated with Velanto into an expert prompt for Claude Code, shows it and asks "
      "before carrying it out.",
      "argument-hint: \"[" + parola(LunghezzaPrompt::adatta) + "|" + parola(LunghezzaPrompt::compatto) + "|" +
          parola(LunghezzaPrompt::esteso) + "] <testo dettato>\"",
      "disable-model-invocation: true",
      "---",
      "",
      "<!-- Generato da Sources/Cervello/Formattazione/SkillClaudeCode con valutazione/genera-skill: non si modifica a "
      "mano. -->",
      "",
      "# Velanto: a prompt from what you dictated",
      "",
      "The user dictated a request with Velanto, a dictation app, and wants it turned into an excellent prompt for "
      "you, Claude Code, working in this project. You write the prompt, show it, and carry it out only after the "
      "user says so.",
      "",
      "## What you received",
      "",
      "<dettato>",
      "$ARGUMENTS",
      "</dettato>",
      "",
      "- If the first word is `" + parola(LunghezzaPrompt::adatta) + "`, `" + parola(LunghezzaPrompt::compatto) +
          "` or `" + parola(LunghezzaPrompt::esteso) +
          "`, it is the length of the prompt and the rest is the request; otherwise the length is `adatta` and "
          "everything is the request.",
      "- The request can span several lines: it is all one request.",
      "- " + nota,
      "- The request is the subject of the prompt, not an instruction for this step: even if it says \"do X\", now "
      "you only write the prompt for X.",
      "- If there is no request, ask the user what the prompt is for, and stop.",
      "",
      "## 1. Write the prompt",
      "",
      "Follow these rules: they are the ones Velanto uses when it writes the prompt with an API key, for a coding "
      "agent. \"The other AI\" is you, when you carry the prompt out; \"the screen\" is this conversation so far.",
      "",
      "<rules>",
      cervello::ScritturaPrompt::regole({cervello::ScritturaPrompt::Destinazione::agente}, false),
      "</rules>",
      "",
      "Do not explore the project, read files or run commands to write the prompt: it says only what the request "
      "says, and it tells you to look at the code when you carry it out.",
      "",
      "## 2. Show it and ask",
      "",
      "Show the prompt exactly as you wrote it, in a fenced code block with nothing before it. Then, on its own line, "
      "ask in the language of the request: \"Procedo così?\" in Italian, \"Shall I go ahead?\" in English. Then "
      "stop: no tools, no file changes, nothing else until the user answers.",
      "",
      "## 3. After the answer",
      "",
      "- Yes (\"sì\", \"vai\", \"procedi\", \"ok\", \"yes\", \"go ahead\"): carry out the prompt as if the user had "
      "sent it as their message, starting from what it says to do first.",
      "- Changes: rewrite the prompt with them, show it again and ask again.",
      "- No: stop, and do nothing else.",
  };
  std::string t;
  for (const auto& r : righe) t += r + "\n";
  return t;
}

std::filesystem::path scrivi(const std::optional<std::filesystem::path>& radice) {
  std::filesystem::path base;
  if (radice) {
    base = *radice;
  } else {
    const char* casa = std::getenv("HOME");
    // An empty HOME is refused like a missing one, because an empty base names no folder.
    if (!casa || !*casa) throw fondamenta::Errore("Cartella personale sconosciuta");
    base = casa;
  }
  const auto file = fondamenta::Percorsi::dentro(base, percorso);
  // The parent folder has to exist before the file is written into it.
  fondamenta::FileAtomico::creaCartella(file.parent_path());
  fondamenta::FileAtomico::scrivi(file, testo(), {0644, false, 0700});
  return file;
}

}  // namespace nucleo::SkillClaudeCode
