#pragma once
// Whether a word is a real word of Italian or English, for the glossary
// correction and the learning of corrections: real words are never taken for
// misheard names. Answers are cached for the whole process.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cervello::Lessico {

using Verifica = std::function<bool(const std::string& parola)>;

// A real word: two letters or more, letters only, known to the checker.
bool esiste(std::string_view parola);
// A real word when written with an initial capital, the way names are.
bool esisteComeNome(std::string_view parola);

// One call of the system spell checker, Italian then English, no cache.
bool controlla(const std::string& parola);

// Installs a replacement checker (none: back to the system one) and empties the cache.
void usa(std::optional<Verifica> verifica);

// Whether the answers can be relied on: always with the system checker; with a
// replacement, whether it knows "dettatura".
bool pronto();

// The system spell checker, installed once by the composition root (Hunspell on
// this platform). Until then no word is known. Called under the spell-checker lock.
void usaSistema(Verifica sistema);

}  // namespace cervello::Lessico
