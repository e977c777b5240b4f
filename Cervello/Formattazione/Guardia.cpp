/*
 * Decides whether a formatter's output may stand in for the dictated text, and gives a reason when
 * it may not. controlla trims both texts, accepts an unchanged output at once, then runs its
 * checks in order and stops at the first refusal. controllaSegni is a separate check that compares
 * counts of punctuation marks. The phrase tables are built once and normalised by the same
 * function as the texts, so both sides are compared in the same form.
 */
#include "Cervello/Formattazione/Guardia.hpp"

#include <algorithm>
#include <array>

#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::Guardia {

namespace ft = fondamenta::testo;
using ft::Opzioni;
using Parole = std::vector<std::string>;

namespace {

FONDAMENTA_SCHEMA_FISSO(titoliMarkdown, "^#{1,6} \\S", Opzioni::multiriga);

const std::unordered_set<std::string_view>& esitazioni() {
  static const std::unordered_set<std::string_view> s{"ehm", "uhm", "eh", "ehh", "mm", "mmm", "uh", "ah", "hmm"};
  return s;
}

// Fillers skipped at the start of the input before it is compared with a yes/no reply. Matching
// goes word by word, which is why "va" and "bene" are separate entries.
const std::unordered_set<std::string_view>& intercalari() {
  static const std::unordered_set<std::string_view> s{"allora",   "ok",     "okay", "beh", "be",    "ma", "e",
                                                      "comunque", "quindi", "oh",   "ah",  "senti", "va", "bene"};
  return s;
}

// Compared as whole words, so "no" does not fire on "non posso". The order decides which phrase is
// quoted in the reason, since the first entry that leads to a refusal ends the search.
constexpr std::string_view attacchiRisposta[] = {"certo",
                                                 "certamente",
                                                 "ecco",
                                                 "eccoti",
                                                 "sure",
                                                 "here",
                                                 "of course",
                                                 "la risposta",
                                                 "risposta",
                                                 "mi dispiace",
                                                 "purtroppo non",
                                                 "non posso",
                                                 "non sono in grado",
                                                 "come assistente",
                                                 "come modello",
                                                 "sono un modello",
                                                 "sono un assistente",
                                                 "in qualità di",
                                                 "i'm sorry",
                                                 "i am sorry",
                                                 "i cannot",
                                                 "i can't",
                                                 "as an ai",
                                                 "ottima domanda",
                                                 "bella domanda",
                                                 "buona domanda",
                                                 "great question",
                                                 "sì",
                                                 "no",
                                                 "yes",
                                                 "assolutamente",
                                                 "volentieri",
                                                 "con piacere",
                                                 "ciao",
                                                 "perfetto",
                                                 "ottimo",
                                                 "benissimo",
                                                 "d'accordo",
                                                 "capito",
                                                 "ricevuto",
                                                 "fatto",
                                                 "done",
                                                 "perfect",
                                                 "great",
                                                 "got it",
                                                 "understood",
                                                 "va bene"};
static_assert(std::size(attacchiRisposta) == 47);

struct Attacco {
  std::string_view scritto;
  Parole parole;
  bool siNo;
};

const std::vector<Attacco>& attacchi() {
  static const std::vector<Attacco> v = [] {
    std::vector<Attacco> a;
    for (auto p : attacchiRisposta) {
      auto w = StrumentiTesto::paroleNormalizzate(p);
      // Worked out before w is moved into the entry. The comparison uses "si" because normalised
      // words have lost their accent.
      const bool siNo = w.size() == 1 && (w[0] == "si" || w[0] == "no" || w[0] == "yes");
      a.push_back({p, std::move(w), siNo});
    }
    return a;
  }();
  return v;
}

const std::vector<Parole>& apertureDomanda() {
  static const std::vector<Parole> v = [] {
    std::vector<Parole> a;
    for (std::string_view p : {"quanto",   "quanta", "quanti",   "quante",  "quale",      "quali",     "qual",
                               "chi",      "cosa",   "che cosa", "che ore", "che giorno", "a che ora", "in che modo",
                               "come mai", "dove",   "riesci",   "puoi",    "potresti",   "posso",     "possiamo"})
      a.push_back(StrumentiTesto::paroleNormalizzate(p));
    return a;
  }();
  return v;
}

constexpr std::string_view finaliParticipio[] = {"ato", "ata", "ati", "ate", "ito",  "ita",  "iti",  "ite",
                                                 "uto", "uta", "uti", "ute", "olto", "esso", "itto", "otto"};

const ft::Riscaldamento riscaldaTabelle{[] {
  (void)attacchi();
  (void)apertureDomanda();
}};

// `parole` from position `da` begins with `inizio`.
bool iniziaCon(const Parole& parole, std::size_t da, const Parole& inizio) {
  // The first test keeps the unsigned subtraction from wrapping when da lies past the end;
  // sembraRisposta relies on this when it probes positions 1 and 2 of a possibly empty list.
  if (da > parole.size() || parole.size() - da < inizio.size()) return false;
  return std::equal(inizio.begin(), inizio.end(), parole.begin() + static_cast<std::ptrdiff_t>(da));
}

bool contieneSequenza(const Parole& parole, const Parole& seq) {
  // Written as a sum so that a sequence longer than the list ends the loop at once instead of
  // underflowing.
  for (std::size_t i = 0; i + seq.size() <= parole.size(); ++i)
    if (iniziaCon(parole, i, seq)) return true;
  return false;
}

std::string unisci(const Parole& parole, std::size_t quante, std::string_view sep) {
  std::string s;
  for (std::size_t i = 0; i < std::min(quante, parole.size()); ++i) {
    if (i) s += sep;
    s += parole[i];
  }
  return s;
}

std::string rispostaSiNo(std::string_view p) {
  return "sembra una risposta: risponde «" + std::string(p) + "» a una domanda sì o no";
}
std::string cominciaCon(std::string_view p) { return "sembra una risposta: comincia con «" + std::string(p) + "»"; }

// The text after its leading run of letters.
std::string_view dopoLettere(std::string_view t) {
  for (auto it = ft::Caratteri(t).begin(), fine = ft::Caratteri(t).end(); it != fine; ++it)
    if (!ft::eLettera(*it)) return t.substr(it.posizione());
  return {};
}

}  // namespace

std::vector<std::string> paroleIniziali(std::string_view testo) {
  // The cut may fall inside a word, so the last element can be a fragment; callers compare only
  // the opening words.
  auto parole = StrumentiTesto::paroleNormalizzate(ft::prefissoCaratteri(testo, 80));
  std::size_t n = 0;
  while (n < parole.size() && esitazioni().contains(parole[n])) ++n;
  parole.erase(parole.begin(), parole.begin() + static_cast<std::ptrdiff_t>(n));
  return parole;
}

bool sembraDomanda(std::string_view testo) {
  const auto iniziali = paroleIniziali(testo);
  for (const auto& apertura : apertureDomanda())
    if (iniziaCon(iniziali, 0, apertura)) return true;
  return false;
}

bool sembraParticipio(std::string_view parola) {
  // Judged by length and ending alone: "stato" passes, while "lato" is too short.
  if (ft::contaCaratteri(parola) < 5) return false;
  for (auto f : finaliParticipio)
    if (parola.ends_with(f)) return true;
  return false;
}

std::optional<std::string> troppoCorta(std::string_view testo, std::string_view uscita) {
  const auto p = StrumentiTesto::parole(testo).size();
  const auto q = StrumentiTesto::parole(uscita).size();
  // Inputs under 8 words are not judged. For 10 words the limit is 5: an output of 5 passes and
  // one of 4 is refused.
  if (p >= 8 && static_cast<double>(p) * 0.5 > static_cast<double>(q))
    return "uscita troppo corta: " + std::to_string(q) + " parole contro " + std::to_string(p);
  return std::nullopt;
}

std::optional<std::string> sembraRisposta(std::string_view testo, std::string_view uscita) {
  const auto o = StrumentiTesto::paroleNormalizzate(ft::prefissoCaratteri(uscita, 60));
  const auto iniziali = paroleIniziali(testo);

  std::optional<Parole> paroleTesto;  // the whole input, only when a yes/no reply needs it
  for (const auto& a : attacchi()) {
    if (!iniziaCon(o, 0, a.parole)) continue;
    if (a.siNo) {
      const auto resto = dopoLettere(uscita);
      // A yes/no opening counts only when one of these marks directly follows its letters: "No,
      // grazie" is examined further, while "No grazie" and a bare "Sì" are passed over.
      if (resto.empty() || std::string_view(",.!:").find(resto.front()) == std::string_view::npos) continue;
      if (!paroleTesto) paroleTesto = StrumentiTesto::paroleNormalizzate(testo);
      // When the input itself offers the choice, as in "sì o no", picking one side is an answer,
      // whatever words the input begins with.
      if (contieneSequenza(*paroleTesto, {"si", "o", "no"}) || contieneSequenza(*paroleTesto, {"yes", "or", "no"}))
        return rispostaSiNo(a.scritto);
      std::size_t n = 0;
      while (n < iniziali.size() && intercalari().contains(iniziali[n])) ++n;
      // Three or more fillers lead to a refusal before the opening is compared. With fewer, the
      // input may have begun with the same word: "beh no, aspetta" formatted as "No, aspetta"
      // skips one filler, finds "no" and passes this test.
      if (n >= 3) return cominciaCon(a.scritto);
      if (iniziaCon(iniziali, n, a.parole)) continue;
      return cominciaCon(a.scritto);
    }
    // Other openings are excused when the input has them at its first, second or third word, so
    // "allora ecco il piano" may become "Ecco il piano".
    if (iniziaCon(iniziali, 0, a.parole) || iniziaCon(iniziali, 1, a.parole) || iniziaCon(iniziali, 2, a.parole))
      continue;
    return cominciaCon(a.scritto);
  }

  // Catches outputs that claim a finished action, such as "Ho inviato la mail"; the "l" is what
  // remains of "l'ho". The first word after these must look like a participle, and the input must
  // not start with the same word as the output.
  if (!o.empty() && (o[0] == "ho" || (o[0] == "l" && o.size() > 1 && o[1] == "ho"))) {
    auto it = std::find_if(o.begin(), o.end(), [](const std::string& w) { return w != "l" && w != "ho"; });
    if (it != o.end() && sembraParticipio(*it) && (iniziali.empty() || iniziali[0] != o[0]))
      return "sembra una risposta: dice di aver eseguito («" + unisci(o, 3, " ") + "»)";
  }
  // Markup counts against the output only when the input has none of the same kind; the next two
  // tests follow the same rule.
  if (uscita.find("```") != std::string_view::npos && testo.find("```") == std::string_view::npos)
    return std::string("sembra una risposta: blocco di codice");
  if (titoliMarkdown().trova(uscita) && !titoliMarkdown().trova(testo))
    return std::string("sembra una risposta: titoli Markdown");
  if (uscita.find("**") != std::string_view::npos && testo.find("**") == std::string_view::npos)
    return std::string("sembra una risposta: grassetto Markdown");
  return std::nullopt;
}

Esito controlla(std::string_view testoIntero, std::string_view uscitaIntera,
                const std::vector<VoceGlossario>& glossario, const ContestoDettatura& contesto) {
  const auto testo = ft::rifila(testoIntero);
  const auto uscita = ft::rifila(uscitaIntera);
  if (uscita.empty()) return Esito::rifiuta("uscita vuota");
  // Comes before the other checks so that an untouched text is accepted even if it reads like a
  // reply or contains unusual words.
  if (ft::ugualiCanonici(uscita, testo)) return Esito::accetta();

  const auto lu = ft::contaCaratteri(uscita);
  const auto lt = ft::contaCaratteri(testo);
  // The fixed margin gives short texts room to grow: 10 characters allow 43, and 100 allow 160.
  if (static_cast<double>(lu) > static_cast<double>(lt) * fattoreLunghezza + margineLunghezza)
    return Esito::rifiuta("uscita troppo lunga: " + std::to_string(lu) + " caratteri contro " + std::to_string(lt));

  if (auto r = sembraRisposta(testo, uscita)) return Esito::rifiuta(*r);

  // Either a final question mark or an interrogative opening makes the input a question; a single
  // "?" anywhere in the output is then enough.
  if ((testo.ends_with("?") || sembraDomanda(testo)) && uscita.find('?') == std::string_view::npos)
    return Esito::rifiuta("la domanda ha perso il punto interrogativo");

  const auto note = paroleNote(testo, glossario, contesto);
  const auto nuove = paroleNuove(uscita, note, testo);
  // Both the minimum and the share must be met. With 10 content words, 2 new ones pass because 2
  // does not exceed 2.0, while 3 are refused; a single new word is not refused here, however short
  // the output.
  if (nuove.nuove.size() >= static_cast<std::size_t>(minimoParoleNuove) &&
      static_cast<double>(nuove.nuove.size()) > static_cast<double>(nuove.contenuto) * quotaParoleNuove)
    return Esito::rifiuta("parole nuove: " + std::to_string(nuove.nuove.size()) + " su " +
                          std::to_string(nuove.contenuto) + " (" + unisci(nuove.nuove, 5, ", ") + ")");

  const auto tolte = paroleTolte(testo, uscita, glossario);
  // The same double condition with looser limits: 3 dropped out of 9 exceeds 2.7 and is refused,
  // while 3 out of 12 stays under 3.6.
  if (tolte.tolte.size() >= static_cast<std::size_t>(minimoParoleTolte) &&
      static_cast<double>(tolte.tolte.size()) > static_cast<double>(tolte.candidati) * quotaParoleTolte)
    return Esito::rifiuta("parole tolte: " + std::to_string(tolte.tolte.size()) + " su " +
                          std::to_string(tolte.candidati) + " (" + unisci(tolte.tolte, 5, ", ") + ")");

  if (auto frase = fraseNuova(uscita, note, testo))
    return Esito::rifiuta("frase nuova: «" + std::string(ft::prefissoCaratteri(*frase, 60)) + "»");

  if (auto numeri = numeriNuovi(uscita, testo, glossario, contesto); !numeri.empty())
    return Esito::rifiuta("numeri nuovi: " + unisci(numeri, 5, ", "));

  if (auto r = troppoCorta(testo, uscita)) return Esito::rifiuta(*r);
  return Esito::accetta();
}

std::map<std::string, int> contaSegni(std::string_view testo) {
  std::string t(testo);
  // Three dots and the single ellipsis character must count alike. The index moves on by 3 because
  // the replacement is also three bytes in UTF-8; "...." gives one ellipsis and one full stop.
  for (std::size_t i = 0; (i = t.find("...", i)) != std::string::npos;) {
    t.replace(i, 3, "\u2026");
    i += 3;
  }
  std::map<std::string, int> conti;
  auto conta = [&](std::string_view c) {
    // Typographic quotes and dashes are folded onto the plain ones, so a change of style is not
    // counted as a lost mark.
    if (c == "\u201C" || c == "\u201D" || c == "\u00AB" || c == "\u00BB") c = "\"";
    else if (c == "\u2013" || c == "\u2014") c = "-";
    if (c.size() == 1 ? std::string_view("\n.,:;?!()\"-/").find(c[0]) != std::string_view::npos : c == "\u2026")
      ++conti[std::string(c)];
  };
  if (ft::eAscii(t) && t.find('\r') == std::string::npos) {
    for (std::size_t i = 0; i < t.size(); ++i) conta(std::string_view(t).substr(i, 1));
  } else {
    for (std::string_view c : ft::Caratteri(t)) conta(c);
  }
  return conti;
}

Esito controllaSegni(std::string_view uscita, std::string_view testo, const std::vector<std::string>& segni) {
  if (segni.empty()) return Esito::accetta();
  std::map<std::string, int> attesi;
  // One dictated entry may hold several marks, so the counts are summed across all entries.
  for (const auto& s : segni)
    for (const auto& [segno, n] : contaSegni(s)) attesi[segno] += n;

  std::string ingresso(ft::rifila(testo));
  // Repeated because one pass may leave a run of three: 5 newlines become 4, then 3, then 2.
  // Without this, a formatter that tidies extra blank lines would seem to lose dictated line
  // breaks.
  while (ingresso.find("\n\n\n") != std::string::npos) {
    std::string ridotto;
    ridotto.reserve(ingresso.size());
    for (std::size_t i = 0; i < ingresso.size();) {
      if (ingresso.compare(i, 3, "\n\n\n") == 0) {
        ridotto += "\n\n";
        i += 3;
      } else {
        ridotto += ingresso[i++];
      }
    }
    ingresso = std::move(ridotto);
  }
  const auto nelTesto = contaSegni(ingresso);
  const auto nellUscita = contaSegni(uscita);
  auto conto = [](const std::map<std::string, int>& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  };
  std::vector<std::string> persi;
  for (const auto& [segno, atteso] : attesi) {
    // No more is demanded than the input really contains. With 3 commas dictated, 2 in the input
    // and 1 in the output, the reason reads "«,» 1 su 2"; surplus marks in the output are
    // accepted.
    const int dovuti = std::min(conto(nelTesto, segno), atteso);
    const int trovati = conto(nellUscita, segno);
    if (trovati < dovuti)
      persi.push_back("«" + (segno == "\n" ? std::string("a capo") : segno) + "» " + std::to_string(trovati) + " su " +
                      std::to_string(dovuti));
  }
  if (persi.empty()) return Esito::accetta();
  return Esito::rifiuta("segni dettati persi: " + unisci(persi, persi.size(), ", "));
}

}  // namespace cervello::Guardia
