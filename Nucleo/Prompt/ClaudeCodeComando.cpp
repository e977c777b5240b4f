#include "Nucleo/Prompt/ClaudeCodeComando.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "Cervello/Codice/VibeCoding.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"

namespace nucleo::ClaudeCode {

namespace {

namespace ft = fondamenta::testo;

constexpr std::string_view etichettaChat = "Message input";
constexpr std::string_view estensione = "anthropic.claude-code";
constexpr std::string_view separatoreTitolo = " — ";
constexpr std::array<std::string_view, 8> shell{"zsh", "-zsh", "bash", "-bash", "fish", "-fish", "sh", "-sh"};

std::string minuscolo(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A terminal runs the assistant when no part of its title is a bare shell name
// and the title names it or a part carries its working mark.
bool titoloDiTerminale(const std::optional<std::string>& titolo) {
  if (!titolo || titolo->empty()) return false;
  std::vector<std::string_view> parti;
  std::string_view resto = *titolo;
  for (;;) {
    auto k = resto.find(separatoreTitolo);
    parti.push_back(ft::rifila(resto.substr(0, k), ft::Insieme::spazi));
    if (k == std::string_view::npos) break;
    resto.remove_prefix(k + separatoreTitolo.size());
  }
  for (auto p : parti)
    if (std::find(shell.begin(), shell.end(), p) != shell.end()) return false;
  if (titolo->find("Claude Code") != std::string::npos) return true;
  return std::any_of(parti.begin(), parti.end(), [](std::string_view p) { return p.starts_with("✳ "); });
}

// The value of the first non-empty "extensionid" query item, address by address;
// an address whose query does not decode has no items.
std::optional<std::string> identificatoreEstensione(const std::vector<std::string>& indirizzi) {
  for (const auto& indirizzo : indirizzi) {
    std::string_view u = indirizzo;
    if (std::any_of(u.begin(), u.end(), [](unsigned char c) { return c <= ' '; })) continue;
    auto q = u.find('?');
    if (q == std::string_view::npos) continue;
    auto query = u.substr(q + 1);
    query = query.substr(0, query.find('#'));
    std::vector<std::pair<std::string, std::optional<std::string>>> voci;
    bool decodificata = true;
    while (!query.empty() && decodificata) {
      auto fine = query.find('&');
      auto voce = query.substr(0, fine);
      query = fine == std::string_view::npos ? std::string_view{} : query.substr(fine + 1);
      auto uguale = voce.find('=');
      auto nome = cervello::VibeCoding::decodificaPercento(voce.substr(0, uguale));
      std::optional<std::string> valore;
      if (uguale != std::string_view::npos) valore = cervello::VibeCoding::decodificaPercento(voce.substr(uguale + 1));
      decodificata = nome && (uguale == std::string_view::npos || valore);
      if (decodificata) voci.emplace_back(minuscolo(*nome), std::move(valore));
    }
    if (!decodificata) continue;
    auto trovata = std::find_if(voci.begin(), voci.end(), [](const auto& v) { return v.first == "extensionid"; });
    if (trovata != voci.end() && trovata->second && !trovata->second->empty()) return minuscolo(*trovata->second);
  }
  return std::nullopt;
}

bool etichettato(const std::optional<std::string>& testo) {
  return testo && ft::rifila(*testo, ft::Insieme::spazi) == etichettaChat;
}

// Empty when the text read around the cursor is only blanks and covers the whole
// field; without that text, only a field that says it holds nothing.
bool vuoto(const Campo& c) {
  if (c.testoPrima && c.testoDopo) {
    const std::string unito = *c.testoPrima + *c.testoDopo;
    if (!ft::tuttoIn(unito, ft::Insieme::spaziEACapo)) return false;
    return !c.caratteri || ft::lunghezzaUtf16(unito) >= *c.caratteri;
  }
  return c.caratteri && *c.caratteri == 0;
}

}  // namespace

bool accettaComando(const Campo& c) {
  const auto destinazione = DestinazionePrompt::perApp(c.bundleID, c.titoloFinestra);
  if (destinazione.terminale) return titoloDiTerminale(c.titoloFinestra);
  if (destinazione.tipo != DestinazionePrompt::Tipo::agente) return false;
  if (!c.ruolo || (*c.ruolo != "AXTextArea" && *c.ruolo != "AXTextField")) return false;
  if (!etichettato(c.descrizione) && !etichettato(c.titolo)) return false;
  if (identificatoreEstensione(c.indirizzi) != estensione) return false;
  return vuoto(c);
}

std::string comando(std::string_view richiesta, cervello::LunghezzaPrompt lunghezza) {
  std::string r(comandoSkill);
  r += ' ';
  r += cervello::nome(lunghezza);
  r += ' ';
  bool primo = true;
  std::string parola;
  auto chiudi = [&] {
    if (parola.empty()) return;
    if (!primo) r += ' ';
    r += parola;
    parola.clear();
    primo = false;
  };
  for (auto c : ft::Caratteri(richiesta)) {
    if (ft::eSpazio(c) || ft::eACapo(c)) {
      chiudi();
    } else {
      parola += c;
    }
  }
  chiudi();
  return r;
}

}  // namespace nucleo::ClaudeCode
