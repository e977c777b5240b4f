#pragma once
// The spoken send command: a dictation ending with "premi invio", "press enter"…
// is pasted without the phrase and followed by a Return key press.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cervello::ComandoInvio {

// The send phrases, lower case, in the order they are tried; the first that matches wins.
const std::vector<std::string>& frasi();

// The trimmed text without a send phrase at its end (and the separators before
// it), and whether there was one. A dictation that is only a send phrase is no
// command; "invia" counts only after a comma or a full stop.
std::pair<std::string, bool> riconosci(std::string_view testo);

}  // namespace cervello::ComandoInvio
