// The header and speaker sentences every prompt about a meeting starts with, and
// the transcript those prompts carry.
#include <algorithm>
#include <cmath>

#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

namespace cervello {

// Builds prompt text in Italian when the meeting's language is Italian and in English otherwise.
// intestazione() writes the meeting's facts line by line and ends with descrizioneVoci(), which
// passes imported recordings to descrizioneImportata() and otherwise words its sentences by
// whether the voices were told apart. When they were, other people's voices are listed only if a
// visible segment carries their index. The transcript is made separately and loses its middle when
// too long. All state comes in through the arguments, so the functions can be called in any order.
std::string formattaOrario(double secondi) { return etichettaTempo(secondi); }

namespace Riassunto {

namespace {

bool italianaContesto(const Riunione& r) { return r.lingua == LinguaDettatura::it; }

std::string virgolettatoContesto(std::string_view nome, bool italiano) {
  std::string s = italiano ? "\u00AB" : "\"";
  s.append(nome);
  s.append(italiano ? "\u00BB" : "\"");
  return s;
}

// Collects positions in r.voci, not voice numbers; a voice whose segments are all hidden is
// missing from the set and so from the lists.
std::set<int> vociSentiteContesto(const Riunione& r) {
  std::set<int> sentite;
  for (const auto& s : r.segmentiVisibili())
    if (s.voce) sentite.insert(*s.voce);
  return sentite;
}

// r.voci must be present, as it is dereferenced unchecked; both callers test it first. A voice
// without a number does not count as unnamed.
bool senzaNomeContesto(const Riunione& r) {
  return std::any_of(r.voci->begin(), r.voci->end(), [](const VoceRiunione& v) { return v.numero && !v.nome; });
}

std::string unisciFrasiContesto(const std::vector<std::string>& frasi) {
  std::string s;
  for (std::size_t i = 0; i < frasi.size(); ++i) s.append(i ? " " : "").append(frasi[i]);
  return s;
}

}  // namespace

long long minuti(double durata) {
  // std::llround has no defined result for NaN, infinity or values beyond its range, so those
  // durations become 0. Otherwise 89 seconds give 1 minute and 90 give 2.
  if (!std::isfinite(durata) || std::fabs(durata) > 5.0e17) return 0;
  return std::llround(durata / 60.0);
}

std::string intestazione(const Riunione& r) {
  const bool it = italianaContesto(r);
  const auto m = std::to_string(minuti(r.durata));
  std::string s = it ? "Riunione: " : "Meeting: ";
  s.append(r.titolo).append(it ? "\nDurata: " : "\nDuration: ").append(m).append(it ? " minuti" : " minutes");
  if (r.app) s.append(it ? " su " : " on ").append(*r.app);
  s.append("\n");
  if (r.luogo) s.append(it ? "Luogo: " : "Place: ").append(*r.luogo).append("\n");
  if (r.azienda) s.append(it ? "Azienda: " : "Company: ").append(*r.azienda).append("\n");
  std::string nomi;
  for (std::size_t i = 0; i < r.partecipanti.size(); ++i) nomi.append(i ? ", " : "").append(r.partecipanti[i].nome);
  // Without participants the whole line is left out, not written with an empty list.
  if (!nomi.empty()) s.append(it ? "Partecipanti: " : "Participants: ").append(nomi).append("\n");
  return s.append(descrizioneVoci(r));
}

std::string descrizioneVoci(const Riunione& r) {
  if (r.importata()) return descrizioneImportata(r);
  const bool it = italianaContesto(r);
  const auto io = virgolettatoContesto(r.nomeCanale(Canale::io), it);
  // Without separate voices only the two channels can be named, so the other side gets one label,
  // with a default in the meeting's language.
  if (!r.voci) {
    if (it)
      return io + " \u00E8 chi ha registrato; " + virgolettatoContesto(r.nomeAltri.value_or("Altri"), true) +
             " sono le persone dall'altra parte della chiamata.";
    return io + " is who recorded it; " + virgolettatoContesto(r.nomeAltri.value_or("Others"), false) +
           " are the people on the other end of the call.";
  }
  const auto sentite = vociSentiteContesto(r);
  std::vector<std::string> frasi{io + (it ? " \u00E8 chi ha registrato." : " is who recorded it.")};
  // Agrees with the number of names; it is called only for lists that are not empty.
  auto verbo = [&](const std::vector<std::string>& l) {
    if (it) return std::string(l.size() == 1 ? "era" : "erano");
    return std::string(l.size() == 1 ? "was" : "were");
  };
  // vociCanale() skips voices marked sonoIo, so whoever recorded the meeting, named in the first
  // sentence, is not listed again here.
  if (auto stessa = vociCanale(Canale::io, *r.voci, sentite, it, r); !stessa.empty())
    frasi.push_back(elenco(stessa, it) + " " + verbo(stessa) +
                    (it ? " nella stessa stanza, allo stesso microfono." : " in the same room, on the same microphone."));
  if (auto lontane = vociCanale(Canale::altri, *r.voci, sentite, it, r); !lontane.empty())
    frasi.push_back(elenco(lontane, it) + " " + verbo(lontane) +
                    (it ? " dall'altra parte della chiamata." : " on the other end of the call."));
  // The hint starts from 2, the same start descrizioneImportata() uses when one of the voices is
  // the user's own.
  if (senzaNomeContesto(r)) frasi.push_back(suggerimentoNomi(2, it));
  return unisciFrasiContesto(frasi);
}

std::string descrizioneImportata(const Riunione& r) {
  const bool it = italianaContesto(r);
  std::vector<std::string> frasi{
      it ? "\u00C8 una registrazione importata da un file: tutte le persone parlano nello stesso audio."
         : "It is a recording imported from a file: everyone speaks in the same audio."};
  if (r.voci) {
    if (auto i = vocePropriaImportata(r))
      frasi.push_back(virgolettatoContesto(r.nomeVoce(*i), it) +
                      (it ? " \u00E8 chi ha importato la registrazione." : " is who imported the recording."));
    if (senzaNomeContesto(r)) {
      // Looks at the mark alone, whether or not that voice is heard; with it the examples in the
      // hint start at 2, without it at 1.
      const bool conIo = std::any_of(r.voci->begin(), r.voci->end(), [](const VoceRiunione& v) { return v.sonoIo; });
      frasi.push_back(suggerimentoNomi(conIo ? 2 : 1, it));
    }
  } else {
    const auto io = virgolettatoContesto(r.nomeCanale(Canale::io), it);
    frasi.push_back(it ? "Le voci non sono state distinte: " + io + " pu\u00F2 essere pi\u00F9 di una persona."
                       : "The voices were not told apart: " + io + " may be more than one person.");
  }
  return unisciFrasiContesto(frasi);
}

// The positions in sentite and those passed to r.nomeVoce() both refer to voci, so voci has to be
// the meeting's own list.
std::vector<std::string> vociCanale(Canale canale, const std::vector<VoceRiunione>& voci, const std::set<int>& sentite,
                                    bool italiano, const Riunione& r) {
  std::vector<int> indici;
  for (int j = 0; j < static_cast<int>(voci.size()); ++j) {
    const auto& v = voci[static_cast<std::size_t>(j)];
    if (v.canale == canale && !v.sonoIo && sentite.count(j)) indici.push_back(j);
  }
  // Orders by voice number; voices without one count as 0 and come first, and equal numbers keep
  // their list order. Positions are sorted instead of voices because the name lookup needs them.
  std::stable_sort(indici.begin(), indici.end(), [&](int a, int b) {
    return voci[static_cast<std::size_t>(a)].numero.value_or(0) < voci[static_cast<std::size_t>(b)].numero.value_or(0);
  });
  std::vector<std::string> etichette;
  for (int j : indici) etichette.push_back(virgolettatoContesto(r.nomeVoce(j), italiano));
  return etichette;
}

// Joins with commas and puts the conjunction before the last name: three names give "A, B and C",
// two give "A and B".
std::string elenco(const std::vector<std::string>& voci, bool italiano) {
  if (voci.empty()) return "";
  if (voci.size() == 1) return voci.front();
  std::string s;
  for (std::size_t i = 0; i + 1 < voci.size(); ++i) s.append(i ? ", " : "").append(voci[i]);
  return s.append(italiano ? " e " : " and ").append(voci.back());
}

// Only two labels are spelled out as examples, and the ellipsis stands for the rest: 2 gives
// "Speaker 2", "Speaker 3"….
std::string suggerimentoNomi(int g, bool italiano) {
  const auto a = std::to_string(g);
  const auto b = std::to_string(g + 1);
  if (italiano)
    return "Chi nella trascrizione \u00E8 \u00ABPersona " + a + "\u00BB, \u00ABPersona " + b +
           "\u00BB\u2026 chiamalo per nome solo se la conversazione dice chiaramente come si chiama; altrimenti "
           "tieni l'etichetta.";
  return "Call \"Speaker " + a + "\", \"Speaker " + b +
         "\"\u2026 by name only if the conversation clearly says who they are; otherwise keep the label.";
}

// Gives the first voice that is both marked as the user's own and heard; a marked voice without
// visible segments gives none, and the caller then leaves its sentence out.
std::optional<int> vocePropriaImportata(const Riunione& r) {
  if (!r.importata() || !r.voci) return std::nullopt;
  const auto sentite = vociSentiteContesto(r);
  for (int i = 0; i < static_cast<int>(r.voci->size()); ++i)
    if ((*r.voci)[static_cast<std::size_t>(i)].sonoIo && sentite.count(i)) return i;
  return std::nullopt;
}

// Takes the text by value, so one within the limit is moved back out without a copy.
std::string tagliaInMezzo(std::string testo, std::string_view segno) {
  namespace ft = fondamenta::testo;
  // Bytes bound characters from above: short texts need no count.
  if (testo.size() <= limiteTrascrizione || ft::contaCaratteri(testo) <= limiteTrascrizione) return testo;
  // The text has more than 300,000 characters here, so the two halves of 150,000 cannot overlap.
  // The marker comes on top, so the result is slightly longer than the limit.
  std::string s(ft::prefissoCaratteri(testo, metaTrascrizione));
  s.append(segno);
  s.append(ft::suffissoCaratteri(testo, metaTrascrizione));
  return s;
}

std::string trascrizioneTagliata(const Riunione& r) {
  return tagliaInMezzo(r.testoTrascrizione(false), italianaContesto(r)
                                                        ? "\n[\u2026 parte centrale della riunione tagliata \u2026]\n"
                                                        : "\n[\u2026 middle of the meeting cut \u2026]\n");
}

}  // namespace Riassunto
}  // namespace cervello
