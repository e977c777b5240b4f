/*
 * Builds the model request for a question about a meeting and reads the times an answer cites. The
 * rules go into the system text; the user text carries the meeting header, the transcript, the
 * latest earlier exchanges and, last, the question. The rules ask for times like [12:04], the form
 * in which the transcript marks its lines and notes and which citazioni turns into seconds. The
 * Riunione members maintain the optional list of earlier questions that the request draws on.
 */
#include "Cervello/Riunioni/DomandeRiunione.hpp"

#include <algorithm>
#include <charconv>
#include <variant>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/NomiLingua.hpp"
#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

namespace DomandeRiunione {

namespace {

namespace ft = fondamenta::testo;

// An empty group is refused, so "12:" or ":04" in brackets is not taken for a time.
bool gruppoNumerico(std::string_view g) {
  if (g.empty()) return false;
  for (auto c : ft::Caratteri(g))
    if (!ft::eNumero(c)) return false;
  return true;
}

}  // namespace

// `promptInglese` also chooses the tag around the transcript, which must stay the one the rules
// name: <transcript> or <trascrizione>.
RichiestaLLM richiesta(const Riunione& r, std::string_view domanda, std::string_view lingua, bool promptInglese) {
  std::string sistema;
  if (promptInglese)
    sistema = "Answer a question about a meeting using only its automatic transcript (in <transcript>).\nRules:\n- "
              "Answer in " +
              NomiLingua::conNativo(lingua, false) +
              ", briefly and directly: a few sentences or a list.\n- Every fact with the minute it was said in square "
              "brackets, taken from the transcript lines, like [12:04].\n- Only what was said: if the transcript "
              "doesn't answer, say so in one sentence. No guessing.\n- The transcript may be in several languages and "
              "have recognition errors: fix them only when what was meant is obvious.\n- People by the name they have "
              "in the transcript.";
  else
    sistema = "Rispondi a una domanda su una riunione usando solo la sua trascrizione automatica (fra "
              "<trascrizione>).\nRegole:\n- Rispondi in " +
              NomiLingua::conNativo(lingua, true) +
              ", in modo breve e diretto: qualche frase o un elenco.\n- Ogni fatto con il minuto in cui \u00E8 stato "
              "detto fra quadre, preso dalle righe della trascrizione, come [12:04].\n- Solo quello che \u00E8 stato "
              "detto: se la trascrizione non risponde, dillo in una frase. Niente supposizioni.\n- La trascrizione "
              "pu\u00F2 essere in pi\u00F9 lingue e avere errori di riconoscimento: correggili solo quando \u00E8 "
              "evidente cosa volevano dire.\n- Le persone col nome che hanno nella trascrizione.";
  std::string utente = Riassunto::intestazione(r);
  utente.append(promptInglese ? "\n\n<transcript>\n" : "\n\n<trascrizione>\n");
  utente.append(trascrizione(r, lingua));
  utente.append(promptInglese ? "\n</transcript>" : "\n</trascrizione>");
  if (r.domande && !r.domande->empty()) {
    utente.append(promptInglese ? "\n\nEarlier questions:\n" : "\n\nDomande di prima:\n");
    const auto& d = *r.domande;
    // Index of the first exchange to include. With 6 questions it is 6 - 4 = 2, so the last four
    // go in; with 2 it is 2 - 2 = 0. Taking the minimum first keeps the unsigned subtraction from
    // wrapping.
    const auto primo = d.size() - std::min(d.size(), domandePrecedenti);
    for (auto i = primo; i < d.size(); ++i) {
      if (i > primo) utente.append("\n");
      utente.append(promptInglese ? "Q: " : "D: ").append(d[i].domanda).append("\n");
      utente.append(promptInglese ? "A: " : "R: ").append(d[i].risposta);
    }
  }
  utente.append(promptInglese ? "\n\nQuestion: " : "\n\nDomanda: ");
  // Cut by characters rather than bytes, so an accented letter is not split.
  utente.append(ft::prefissoCaratteri(domanda, lunghezzaMassima));
  return {std::move(sistema), std::move(utente), 1500, false, false};
}

// Spoken lines and notes in the order of r.righe(), with a translation on an indented line below
// its original. Pauses match neither branch and are left out.
std::string trascrizione(const Riunione& r, std::string_view lingua) {
  std::string testo;
  auto aggiungi = [&](const std::string& riga) { testo.append(testo.empty() ? "" : "\n").append(riga); };
  for (const auto& riga : r.righe()) {
    if (const auto* t = std::get_if<RigaTrascrizione>(&riga.valore)) {
      aggiungi("[" + etichettaTempo(t->segmento.da) + "] " + r.nomeParlante(t->segmento) + ": " + t->segmento.testo);
      if (auto tr = t->segmento.traduzioneIn(lingua)) aggiungi("    \u21B3 " + *tr);
    } else if (const auto* a = std::get_if<Appunto>(&riga.valore)) {
      aggiungi("[" + etichettaTempo(a->da) + "] \u270E " + r.nomeMio() + ": " + a->testo);
    }
  }
  return Riassunto::tagliaInMezzo(std::move(testo), "\n[\u2026]\n");
}

// Finds bracketed times of two or three numeric groups and passes over other brackets. [12:04]
// gives 12 * 60 + 4 = 724 seconds; [1:02:03] gives 1, then 62, then 62 * 60 + 3 = 3723.
std::vector<CitazioneTempo> citazioni(std::string_view risposta) {
  std::vector<CitazioneTempo> uscita;
  std::size_t da = 0;
  for (;;) {
    const auto apre = risposta.find('[', da);
    if (apre == std::string_view::npos) break;
    const auto chiude = risposta.find(']', apre);
    if (chiude == std::string_view::npos) break;
    const auto dentro = risposta.substr(apre + 1, chiude - apre - 1);
    std::vector<std::string_view> gruppi;
    // Splits at each colon and keeps empty pieces, so the number of groups is one more than the
    // number of colons.
    for (std::size_t i = 0;;) {
      const auto p = dentro.find(':', i);
      gruppi.push_back(dentro.substr(i, p == std::string_view::npos ? std::string_view::npos : p - i));
      if (p == std::string_view::npos) break;
      i = p + 1;
    }
    if ((gruppi.size() == 2 || gruppi.size() == 3) && std::all_of(gruppi.begin(), gruppi.end(), gruppoNumerico)) {
      double totale = 0;
      for (auto g : gruppi) {
        long long v = 0;
        auto [fine, errore] = std::from_chars(g.data(), g.data() + g.size(), v);
        // A group that from_chars cannot read to its end, or that overflows, counts as 0; the
        // citation itself is still kept.
        if (errore != std::errc{} || fine != g.data() + g.size()) v = 0;
        totale = totale * 60 + static_cast<double>(v);
      }
      uscita.push_back({"[" + std::string(dentro) + "]", totale});
    }
    da = chiude + 1;
  }
  return uscita;
}

}  // namespace DomandeRiunione

void Riunione::aggiungiDomanda(const DomandaRiunione& d) {
  if (!domande) domande.emplace();
  domande->push_back(d);
}

// Puts a removed question back at its place in time. An id already in the list changes nothing, so
// restoring twice does not duplicate it.
void Riunione::ripristinaDomanda(const DomandaRiunione& d) {
  if (!domande) domande.emplace();
  if (std::any_of(domande->begin(), domande->end(), [&](const DomandaRiunione& x) { return x.id == d.id; })) return;
  // The search needs the list in ascending order of creataIl. The question lands after those
  // created at the same moment.
  const auto dopo = std::upper_bound(domande->begin(), domande->end(), d.creataIl,
                                     [](const auto& quando, const DomandaRiunione& x) { return quando < x.creataIl; });
  domande->insert(dopo, d);
}

void Riunione::togliDomanda(const fondamenta::Uuid& id) {
  if (!domande) return;
  std::erase_if(*domande, [&](const DomandaRiunione& d) { return d.id == id; });
  // An emptied list becomes absent again, so removing the last question leaves the same state as
  // having asked none.
  if (domande->empty()) domande.reset();
}

}  // namespace cervello
