#include "Cervello/Riconoscimento/Allucinazioni.hpp"

#include <algorithm>
#include <set>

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
  for (auto c : t::caratteri(testo)) {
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

// Lower case, trimmed at both ends of punctuation and symbols (may become empty).
std::string parolaNormalizzata(std::string_view parola) {
  auto minuscola = t::minuscolo(parola);
  auto c = t::caratteri(minuscola);
  std::size_t a = 0, b = c.size();
  while (a < b && puntoOSimbolo(t::primoScalare(c[a]))) ++a;
  while (b > a && puntoOSimbolo(t::primoScalare(c[b - 1]))) --b;
  if (a == b) return {};
  const auto da = static_cast<std::size_t>(c[a].data() - minuscola.data());
  const auto fino = static_cast<std::size_t>(c[b - 1].data() + c[b - 1].size() - minuscola.data());
  return minuscola.substr(da, fino - da);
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
  auto c = t::caratteri(testo);
  std::size_t inizio = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const bool ultimo = i + 1 == c.size();
    const bool fine = t::eACapo(c[i]) || (marcaFrase(c[i]) && (ultimo || t::eSpazio(c[i + 1])));
    if (!fine) continue;
    const auto dopo = static_cast<std::size_t>(c[i].data() + c[i].size() - testo.data());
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
  auto c = t::caratteri(frase);
  auto bordo = [](std::string_view x) {
    const auto s = t::primoScalare(x);
    return t::eSpazio(s) || t::eACapo(s) || t::ePunteggiatura(s);
  };
  std::size_t a = 0, b = c.size();
  while (a < b && bordo(c[a])) ++a;
  while (b > a && bordo(c[b - 1])) --b;
  if (a == b) return false;
  const auto da = static_cast<std::size_t>(c[a].data() - frase.data());
  const auto fino = static_cast<std::size_t>(c[b - 1].data() + c[b - 1].size() - frase.data());
  const auto s = apostrofiDritti(frase.substr(da, fino - da));
  if (schemaCrediti().trova(s)) return true;
  return parole(s).size() <= 12 && schemaCreditiBrevi().trova(s);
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

  std::optional<Loop> migliore;
  auto prova = [&](std::size_t l, std::size_t k) {
    if (n < l * k) return;
    for (std::size_t g = 0; g + l * k <= n;) {
      std::size_t r = 1;
      while (g + (r + 1) * l <= n &&
             std::equal(norm.begin() + long(g), norm.begin() + long(g + l), norm.begin() + long(g + r * l)))
        ++r;
      const bool parlato = std::any_of(norm.begin() + long(g), norm.begin() + long(g + l),
                                       [](const std::string& p) { return !p.empty(); });
      if (r >= k && parlato) {
        const std::size_t fine = g + r * l;
        if (!migliore || fine - g > migliore->fine - migliore->inizio) {
          migliore = Loop{unisci({w.begin() + long(g), w.begin() + long(g + l)}), r, g, fine};
        }
        g = fine;
      } else {
        ++g;
      }
    }
  };
  for (const auto& s : soglieLoop) {
    if (s.lunghezza < 3) {
      prova(s.lunghezza, s.ripetizioni);
    } else {
      for (std::size_t l = s.lunghezza; l <= std::max<std::size_t>(s.lunghezza, n / 3); ++l) prova(l, s.ripetizioni);
    }
  }
  return migliore;
}

std::optional<LoopAttaccato> trovaLoopAttaccato(std::string_view testo) {
  std::optional<LoopAttaccato> migliore;
  std::size_t coperti = 0;  // characters of the best run
  for (const auto parola : parole(testo)) {
    const auto c = t::caratteri(parola);
    const std::size_t n = c.size();
    const auto byte = [&](std::size_t k) {
      return static_cast<std::size_t>(k < n ? c[k].data() - testo.data()
                                            : c[n - 1].data() + c[n - 1].size() - testo.data());
    };
    const auto corsa = t::corsaPiuLunga(
        c, [&](std::size_t da, std::size_t u) { return haTesto(testo.substr(byte(da), byte(da + u) - byte(da))); });
    if (!corsa || corsa->fine() - corsa->da <= coperti) continue;
    coperti = corsa->fine() - corsa->da;
    migliore =
        LoopAttaccato{std::string(testo.substr(byte(corsa->da), byte(corsa->da + corsa->unita) - byte(corsa->da))),
                      corsa->ripetizioni, byte(corsa->da), byte(corsa->fine())};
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
