#pragma once
// Links as text from outside may hold them, and whether they may open: web pages
// only, never a local file, a script, a mail or a handler's scheme.
#include <string>
#include <vector>

namespace prova_link {

struct Caso {
  std::string indirizzo;
  bool apre;
};

inline const std::vector<Caso>& casi() {
  static const std::vector<Caso> c = {
      {"https://velanto.example/pagina?x=1", true},
      {"http://velanto.example", true},
      {"HTTPS://VELANTO.EXAMPLE/", true},
      {"file:///etc/passwd", false},
      {"file:/home/utente/.ssh/id_ed25519", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"mailto:ada@example.com", false},
      {"velanto://accesso?codice=x", false},
      {"vscode:extension/x", false},
      {"smb://server/condivisa", false},
      {"https:///etc/passwd", false},
      {"http:relativo", false},
      {"relativo/pagina", false},
      {"-https://x", false},
      {"", false},
  };
  return c;
}

}  // namespace prova_link
