#include "Cervello/Riconoscimento/Allucinazioni.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::Allucinazioni {

namespace {

using fondamenta::testo::Opzioni;
namespace t = fondamenta::testo;

FONDAMENTA_SCHEMA_FISSO(schemaSaluti,
                        "^(ok |okay |va bene )?(grazie( a tutti| a voi| mille| ancora| per l'attenzione| di tutto)?|"
                        "ciao( a tutti| ciao)?|arrivederci|a presto|buona (giornata|serata|sera)|"
                        "thank you( all| everyone| very much| so much)?|thanks( everyone| all| a lot)?|bye( bye)?|"
                        "goodbye|see you( soon)?)$");

// Credit lines the recognisers are known to invent, found anywhere in a sentence.
FONDAMENTA_SCHEMA_FISSO(schemaCrediti,
                        "amara\\.org|thanks for watching|subtitles by|sottotitoli creati dalla comunit|"
                        "untertitel im auftrag|untertitelung des|редактор субтитров|субтитры сделал|"
                        "字幕由|altyazı m\\.k\\.",
                        Opzioni::senzaMaiuscole);

FONDAMENTA_SCHEMA_FISSO(schemaCreditiBrevi,
                        "^(sottotitoli|sottotitolato|sottotitolazione|a cura di|grazie per (la visione|l'ascolto|aver "
                        "guardato)|iscriviti al canale|thank you for watching|please subscribe|subtitles|subtítulos|"
                        "suscríbete|gracias por ver|sous-titr|abonnez-vous|merci d'avoir regardé|untertitel|vielen "
                        "dank fürs zuschauen|legendas|inscreva-se|obrigad[oa] por assistir|اشتركوا في القناة|شكرا "
                        "للمشاهدة|شكراً للمشاهدة|спасибо за просмотр|подписывайтесь|izlediğiniz için teşekkür|abone "
                        "ol|谢谢观看|请订阅|ご視聴ありがとうございました)",
                        Opzioni::senzaMaiuscole);

// What the recogniser writes, alone between brackets, for sound it does not
// transcribe; compared in lower case with underscores as spaces, without
// end punctuation.
FONDAMENTA_SCHEMA_FISSO(schemaNote,
                        "^("
                        "(speaking|speaks|spoken|talking|singing|speech)( in)?( a| the)?( [a-z-]+)? languages?|"
                        "(speaking|speaks|talking|singing) (in )?[a-z-]+|"
                        "foreign( language| speech)?|non-english( speech)?|no speech|no audio|no sound|blank audio|"
                        "blank|silence|sil|pause|inaudible|unintelligible|indistinct( [a-z]+)?|crosstalk|"
                        "([a-z-]+ )?music( playing| plays| continues| fades( out)?)?|"
                        "applause|applauding|clapping|cheering|cheers|laughter|laughing|laughs|chuckles|chuckling|"
                        "(audience|crowd|people) (laughing|laughs|applauding|cheering|chattering|talking|murmuring|"
                        "clapping)|"
                        "coughs|coughing|sighs|sighing|sneezes|sniffles|gasps|groans|grunts|(heavy |deep )?breathing|"
                        "clears throat|mumbles|mumbling|whispers|whispering|humming|hums|crying|screaming|screams|"
                        "(background |static |white )?noise|static|beep|beeps|beeping|bells?( ringing)?|ringing|"
                        "(phone|doorbell) ringing|sound effects?|sounds?|footsteps|typing|clicking|knocking|"
                        "(birds|dogs?|wind|engine|water|rain|thunder) (chirping|barking|blowing|running|howling|"
                        "revving|splashing|falling|rumbling)"
                        ")$");

constexpr std::string_view apostrofoTipografico = "\u2019";

std::string apostrofiDritti(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s.substr(i, apostrofoTipografico.size()) == apostrofoTipografico) {
      r += '\'';
      i += apostrofoTipografico.size();
    } else {
      r += s[i++];
    }
  }
  return r;
}

bool marcaFrase(std::string_view c) { return c == "." || c == "!" || c == "?" || c == "\u2026"; }

bool puntoOSimbolo(char32_t c) { return t::ePunteggiatura(c) || t::eSimbolo(c); }

// Split at runs of white space (line breaks included), no empty words.
std::vector<std::string_view> parole(std::string_view testo) {
  std::vector<std::string_view> w;
  std::size_t inizio = 0;
  bool dentro = false;
  for (auto c : t::Caratteri(testo)) {
    const auto pos = static_cast<std::size_t>(c.data() - testo.data());
    if (t::eSpazio(c)) {
      if (dentro) w.push_back(testo.substr(inizio, pos - inizio));
      dentro = false;
    } else if (!dentro) {
      dentro = true;
      inizio = pos;
    }
  }
  if (dentro) w.push_back(testo.substr(inizio));
  return w;
}

std::string unisci(const std::vector<std::string_view>& pezzi) {
  std::string r;
  for (auto p : pezzi) {
    if (!r.empty()) r += ' ';
    r += p;
  }
  return r;
}

// The text without the characters `togli` says at either end, taken off one at a
// time: a long text is not walked through.
template <class Togli>
std::string_view rifilaCaratteri(std::string_view s, Togli&& togli) {
  while (!s.empty()) {
    const auto c = t::prefissoCaratteri(s, 1);
    if (!togli(c)) break;
    s.remove_prefix(c.size());
  }
  while (!s.empty()) {
    const auto c = t::suffissoCaratteri(s, 1);
    if (!togli(c)) break;
    s.remove_suffix(c.size());
  }
  return s;
}

// Lower case, trimmed at both ends of punctuation and symbols (may become empty).
std::string parolaNormalizzata(std::string_view parola) {
  const auto minuscola = t::minuscolo(parola);
  return std::string(rifilaCaratteri(minuscola, [](std::string_view c) { return puntoOSimbolo(t::primoScalare(c)); }));
}

// A bracket opening at i in s ('(' or '['), and the index of its closing one, with
// nothing bracketed inside it; npos when it does not close so.
std::size_t chiusura(std::string_view s, std::size_t i) {
  const char chiude = s[i] == '(' ? ')' : ']';
  for (std::size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] == chiude) return j;
    if (s[j] == '(' || s[j] == '[' || s[j] == ')' || s[j] == ']') return std::string_view::npos;
  }
  return std::string_view::npos;
}

// Spaces collapsed, none before closing punctuation, none at either end.
std::string spaziOrdinati(std::string_view s) {
  std::string r;
  bool spazio = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      spazio = !r.empty();
      continue;
    }
    const bool chiude = c == '.' || c == ',' || c == '!' || c == '?' || c == ';' || c == ':';
    if (spazio && !chiude) r += ' ';
    spazio = false;
    r += c;
  }
  return r;
}

}  // namespace

bool notaDelModello(std::string_view traParentesi) {
  std::string n;
  for (char c : t::minuscolo(traParentesi)) n += c == '_' ? ' ' : c;
  auto r = t::rifila(n);
  std::string_view v = r;
  for (bool tolto = true; tolto && !v.empty();) {
    tolto = v.back() == '.' || v.back() == '!' || v.back() == ' ';
    if (tolto) v.remove_suffix(1);
  }
  return !v.empty() && schemaNote().trova(v);
}

std::pair<std::string, std::vector<std::string>> togliNote(std::string_view testo) {
  std::string resto;
  std::vector<std::string> tolte;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] == '(' || testo[i] == '[') {
      const auto j = chiusura(testo, i);
      if (j != std::string_view::npos && notaDelModello(testo.substr(i + 1, j - i - 1))) {
        tolte.emplace_back(testo.substr(i, j - i + 1));
        resto += ' ';
        i = j;
        continue;
      }
    }
    resto += testo[i];
  }
  if (tolte.empty()) return {std::string(testo), {}};
  auto r = spaziOrdinati(resto);
  // What a note leaves alone (a stop, a comma) is no text.
  if (!haTesto(r)) r.clear();
  return {std::move(r), std::move(tolte)};
}

bool linguaNonRiconosciuta(std::optional<double> logProbabilitaMedia) {
  return logProbabilitaMedia && *logProbabilitaMedia < sogliaLogProbabilita;
}

std::vector<std::string> frasi(std::string_view testo) {
  std::vector<std::string> r;
  auto chiudi = [&r](std::string_view f) {
    auto s = t::rifila(f);
    if (!s.empty()) r.emplace_back(s);
  };
  const t::Caratteri c(testo);
  std::size_t inizio = 0;
  for (auto i = c.begin(), fine = c.end(); i != fine;) {
    const auto questo = *i;
    const bool ultimo = ++i == fine;
    if (!t::eACapo(questo) && !(marcaFrase(questo) && (ultimo || t::eSpazio(*i)))) continue;
    const auto dopo = static_cast<std::size_t>(questo.data() + questo.size() - testo.data());
    chiudi(testo.substr(inizio, dopo - inizio));
    inizio = dopo;
  }
  chiudi(testo.substr(inizio));
  return r;
}

std::string normalizzaFrase(std::string_view frase) {
  auto minuscola = apostrofiDritti(t::minuscolo(frase));
  std::string r;
  bool spazio = false;
  for (auto c : t::caratteri(minuscola)) {
    const bool vuoto = t::eSpazio(c) || (c != "'" && puntoOSimbolo(t::primoScalare(c)));
    if (vuoto) {
      spazio = !r.empty();
      continue;
    }
    if (spazio) r += ' ';
    spazio = false;
    r += c;
  }
  return r;
}

std::vector<std::string> frasiNormalizzate(std::string_view testo) {
  std::vector<std::string> r;
  for (const auto& f : frasi(testo)) {
    auto n = normalizzaFrase(f);
    if (!n.empty()) r.push_back(std::move(n));
  }
  return r;
}

bool soloSaluti(std::string_view testo) {
  auto s = frasiNormalizzate(testo);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](const std::string& f) { return schemaSaluti().trova(f); });
}

bool salutoFasullo(std::string_view testo, std::optional<double> durata, std::optional<double> probabilitaSilenzio,
                   std::optional<double> logProbabilitaMedia, std::optional<std::string_view> precedente) {
  auto s = frasiNormalizzate(testo);
  if (s.empty() || !soloSaluti(testo)) return false;
  if (s.size() >= 2 && std::set<std::string>(s.begin(), s.end()).size() < s.size()) return true;
  if (precedente) {
    auto p = frasiNormalizzate(*precedente);
    if (p == s) return true;
    if (!p.empty() && p.back() == s.front()) return true;
  }
  if (durata && *durata < 1.0) return true;
  if (probabilitaSilenzio && *probabilitaSilenzio >= 0.2) return true;
  return logProbabilitaMedia && *logProbabilitaMedia < -0.8;
}

bool haTesto(std::string_view testo) {
  return t::qualcunoIn(testo, t::Insieme::lettere) || t::qualcunoIn(testo, t::Insieme::cifreDecimali);
}

bool creditoSottotitoli(std::string_view frase) {
  auto bordo = [](std::string_view x) {
    const auto s = t::primoScalare(x);
    return t::eSpazio(s) || t::eACapo(s) || t::ePunteggiatura(s);
  };
  const auto resto = rifilaCaratteri(frase, bordo);
  if (resto.empty()) return false;
  const auto s = apostrofiDritti(resto);
  if (schemaCrediti().trova(s)) return true;
  // The pattern first: it is anchored, and a long sentence has many words to count.
  return schemaCreditiBrevi().trova(s) && parole(s).size() <= 12;
}

std::pair<std::string, std::size_t> togliCrediti(std::string_view testo) {
  auto tutte = frasi(testo);
  std::vector<std::string_view> tenute;
  for (const auto& f : tutte) {
    if (!creditoSottotitoli(f)) tenute.push_back(f);
  }
  return {unisci(tenute), tutte.size() - tenute.size()};
}

std::optional<Loop> trovaLoop(std::string_view testo) {
  const auto w = parole(testo);
  const std::size_t n = w.size();
  std::vector<std::string> norm;
  norm.reserve(n);
  for (auto p : w) norm.push_back(parolaNormalizzata(p));
  // Words that say something before each position: a phrase of punctuation alone is no loop.
  std::vector<std::size_t> parlatePrima(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) parlatePrima[i + 1] = parlatePrima[i] + (norm[i].empty() ? 0 : 1);
  const auto volte = [](std::size_t l) {
    std::size_t k = 0;
    for (const auto& s : soglieLoop)
      if (s.lunghezza <= l) k = s.ripetizioni;
    return k;
  };
  const std::size_t volteMinime =
      std::min_element(std::begin(soglieLoop), std::end(soglieLoop), [](const auto& a, const auto& b) {
        return a.ripetizioni < b.ripetizioni;
      })->ripetizioni;

  // The phrases of l words said at least as often in a row as l asks, as far as each goes.
  struct Tratto {
    std::size_t l, da, a;
  };
  std::vector<Tratto> tratti;
  t::trattiPeriodici(
      t::codici(norm), volteMinime, volteMinime,
      [&](std::size_t da, std::size_t a, std::size_t l) {
        if (a - da >= volte(l) * l) tratti.push_back({l, da, a});
      },
      [] { return std::size_t{0}; });
  std::sort(tratti.begin(), tratti.end(), [](const Tratto& x, const Tratto& y) {
    return std::pair(x.l, x.da) < std::pair(y.l, y.da);
  });

  // A reading from the first word on, for each length in turn: a phrase followed by
  // enough copies of itself is a loop, and the reading goes on after its last
  // copy; anywhere else, from the next word. The first that covers the most wins.
  struct Scelta {
    std::size_t l, inizio, ripetizioni;
  };
  std::optional<Scelta> migliore;
  for (std::size_t i = 0; i < tratti.size();) {
    const std::size_t l = tratti[i].l;
    std::size_t g = 0;  // where the reading is
    for (; i < tratti.size() && tratti[i].l == l; ++i) {
      // The words that equal the one l further on.
      const std::size_t fine = tratti[i].a - l;
      if (g >= fine) continue;
      g = std::max(g, tratti[i].da);
      const std::size_t r = 1 + (fine - g) / l;
      // Fewer copies, or a phrase of punctuation (so is every one after it here): no loop in it.
      if (r < volte(l) || parlatePrima[g + l] == parlatePrima[g]) {
        g = fine;
        continue;
      }
      if (!migliore || r * l > migliore->ripetizioni * migliore->l) migliore = Scelta{l, g, r};
      g += r * l;
    }
  }
  if (!migliore) return std::nullopt;
  const auto g = migliore->inizio;
  return Loop{unisci({w.begin() + long(g), w.begin() + long(g + migliore->l)}), migliore->ripetizioni, g,
              g + migliore->ripetizioni * migliore->l};
}

std::optional<LoopAttaccato> trovaLoopAttaccato(std::string_view testo) {
  std::optional<LoopAttaccato> migliore;
  std::size_t coperti = 0;  // characters of the best run
  // Each word's characters as numbers (a byte's own below 256) and where each starts.
  std::unordered_map<std::string_view, std::uint32_t> altri;
  std::vector<std::uint32_t> numeri, inizi;
  for (const auto parola : parole(testo)) {
    // Fewer bytes than the run's characters: no room for one.
    if (parola.size() < t::caratteriLoopAttaccato) continue;
    numeri.clear();
    inizi.clear();
    for (auto c : t::Caratteri(parola)) {
      inizi.push_back(static_cast<std::uint32_t>(c.data() - testo.data()));
      numeri.push_back(c.size() == 1 ? static_cast<unsigned char>(c[0])
                                     : 256 + altri.emplace(c, static_cast<std::uint32_t>(altri.size())).first->second);
    }
    inizi.push_back(static_cast<std::uint32_t>(parola.data() + parola.size() - testo.data()));
    const auto corsa = t::corsaPiuLunga(numeri, [&](std::size_t k) {
      const auto c = testo.substr(inizi[k], inizi[k + 1] - inizi[k]);
      return c.size() == 1 ? std::isalnum(static_cast<unsigned char>(c[0])) != 0 : haTesto(c);
    });
    if (!corsa || corsa->fine() - corsa->da <= coperti) continue;
    coperti = corsa->fine() - corsa->da;
    const std::size_t da = inizi[corsa->da], unita = inizi[corsa->da + corsa->unita] - da;
    migliore = LoopAttaccato{std::string(testo.substr(da, unita)), corsa->ripetizioni, da, inizi[corsa->fine()]};
  }
  return migliore;
}

Pulito pulisci(std::string_view testo) {
  auto [senzaNote, noteModello] = togliNote(testo);
  auto [t, tolte] = togliCrediti(senzaNote);
  std::vector<std::string> note;
  if (!noteModello.empty()) {
    std::string elenco;
    for (const auto& n : noteModello) elenco += (elenco.empty() ? "" : ", ") + n;
    note.push_back("nota del modello tolta: " + elenco);
  }
  if (tolte > 0) note.push_back("allucinazione: " + std::to_string(tolte) + " frase/i da sottotitoli tolta/e");
  // A unit written again and again without a space between ("1.0.0.0.…") is one
  // word to the loop of words below: it keeps one occurrence in the same way.
  for (int giro = 0; giro < 5; ++giro) {
    auto loop = trovaLoopAttaccato(t);
    if (!loop) break;
    note.push_back("loop: \u00AB" + loop->unita + "\u00BB \u00D7" + std::to_string(loop->ripetizioni));
    t.erase(loop->inizio + loop->unita.size(), loop->fine - loop->inizio - loop->unita.size());
  }
  for (int giro = 0; giro < 5; ++giro) {
    auto loop = trovaLoop(t);
    if (!loop) break;
    note.push_back("loop: \u00AB" + loop->frase + "\u00BB \u00D7" + std::to_string(loop->ripetizioni));
    auto w = parole(t);
    const auto daTogliere = loop->inizio + (loop->fine - loop->inizio) / loop->ripetizioni;
    w.erase(w.begin() + long(daTogliere), w.begin() + long(loop->fine));
    t = unisci(w);
  }
  return {std::string(fondamenta::testo::rifila(t)), std::move(note)};
}

}  // namespace cervello::Allucinazioni
