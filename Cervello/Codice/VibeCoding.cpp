#include "Cervello/Codice/VibeCoding.hpp"

#include <algorithm>
#include <unordered_set>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::VibeCoding {

namespace ft = fondamenta::testo;

const std::set<std::string, std::less<>>& appConMenzioni() {
  static const std::set<std::string, std::less<>> app{"com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf",
                                                      "cursor", "windsurf"};
  return app;
}

std::vector<std::string> senzaDoppioni(std::vector<std::string> testi) {
  std::unordered_set<std::string> visti;
  std::vector<std::string> uscita;
  for (auto& t : testi)
    if (visti.insert(t).second) uscita.push_back(std::move(t));
  return uscita;
}

namespace {
bool letteraONumero(std::string_view c) { return ft::eLettera(c) || ft::eNumero(c); }
}  // namespace

std::string conMenzioni(std::string_view testo, const std::vector<std::string>& nomiFile) {
  std::vector<std::string> nomi;
  for (const auto& n : nomiFile)
    if (n.find('.') != std::string::npos) nomi.push_back(n);
  std::sort(nomi.begin(), nomi.end());
  nomi = senzaDoppioni(std::move(nomi));

  std::string uscita(testo);
  // A workspace can list thousands of names: only those whose fold occurs in
  // the text's fold are searched for.
  std::string piegato = ft::piegaCompleta(testo);
  bool cambiato = false;
  for (const auto& nome : nomi) {
    if (cambiato) piegato = ft::piegaCompleta(uscita), cambiato = false;
    if (piegato.find(ft::piegaCompleta(nome)) == std::string::npos) continue;
    std::size_t da = 0;
    for (auto trovato = ft::cercaLetterale(uscita, nome, true, 0); trovato && trovato->fine > trovato->inizio;
         trovato = ft::cercaLetterale(uscita, nome, true, da)) {
      // The characters around the match; a space at either end of the text.
      const std::string_view u = uscita;
      std::string_view prima = trovato->inizio == 0 ? " " : ft::suffissoCaratteri(u.substr(0, trovato->inizio), 1);
      std::string_view dopo = trovato->fine == u.size() ? " " : ft::prefissoCaratteri(u.substr(trovato->fine), 1);
      if (letteraONumero(prima) || prima == "@" || prima == "/" || letteraONumero(dopo)) {
        da = trovato->fine;
        continue;
      }
      std::string menzione = "@" + nome;
      uscita.replace(trovato->inizio, trovato->lunghezza(), menzione);
      da = trovato->inizio + menzione.size();
      cambiato = true;
    }
  }
  return uscita;
}

}  // namespace cervello::VibeCoding
