// The final transcription pass, span by span: which live segments a span
// covers, whether the microphone only picks up the other party, the request and
// context sent with the span, and whether the final text replaces the live one.
#include <algorithm>
#include <set>

#include "Cervello/Riconoscimento/Allucinazioni.hpp"
#include "Cervello/Riconoscimento/ControlliTesto.hpp"
#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Lingue.hpp"
#include "Cervello/Riunioni/PassataDefinitiva.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Cervello/Riunioni/TestoRiunione.hpp"
#include "Cervello/Riunioni/VociRiunione.hpp"

namespace cervello {

namespace PassataDefinitiva {

std::string_view nome(MotivoTenuto m) {
  switch (m) {
    case MotivoTenuto::saltato: return "saltato";
    case MotivoTenuto::senzaVoce: return "senzaVoce";
    case MotivoTenuto::corretto: return "corretto";
    case MotivoTenuto::scarso: return "scarso";
    case MotivoTenuto::gonfio: return "gonfio";
    case MotivoTenuto::oltreIlVivo: return "oltreIlVivo";
  }
  return "saltato";
}

std::optional<MotivoTenuto> motivoDa(std::string_view n) {
  // Inverse of nome by search, so a reason added there must be added to this list too, or its text
  // will not be read back.
  for (auto m : {MotivoTenuto::saltato, MotivoTenuto::senzaVoce, MotivoTenuto::corretto, MotivoTenuto::scarso,
                 MotivoTenuto::gonfio, MotivoTenuto::oltreIlVivo})
    if (nome(m) == n) return m;
  return std::nullopt;
}

}  // namespace PassataDefinitiva

namespace {

// A double, so that dividing sample counts by it keeps fractions of a second.
constexpr double kCampioniDefinitiva = 16000.0;

template <class M>
std::int64_t valoreCanaleDefinitiva(const M& mappa, Canale c) {
  auto it = mappa.find(std::string(nome(c)));
  // A channel not in the map counts as 0 samples, that is, nothing done yet.
  return it == mappa.end() ? 0 : it->second;
}

std::size_t contaParoleDefinitiva(std::string_view testo) { return Interlocutori::parole(testo).size(); }

}  // namespace

std::pair<double, double> Riunione::intervalloRifinitura(Canale c, std::int64_t fino) const {
  auto it = ritardo.find(std::string(nome(c)));
  const double r = it == ritardo.end() ? 0.0 : it->second;
  const double s = rifinitoFino ? static_cast<double>(valoreCanaleDefinitiva(*rifinitoFino, c)) : 0.0;
  return {r + s / kCampioniDefinitiva, r + static_cast<double>(fino) / kCampioniDefinitiva};
}

std::vector<int> Riunione::indiciVivi(Canale c, double da, double a) const {
  std::vector<int> uscita;
  for (std::size_t i = 0; i < segmenti.size(); ++i) {
    const auto& s = segmenti[i];
    // The midpoint decides, with the end excluded, so a segment across a boundary belongs to just
    // one of two adjoining spans. With a boundary at 30.5, a segment from 29.5 to 32 has its
    // midpoint at 30.75 and goes to the later span.
    const double mezzo = (s.da + s.a) / 2;
    if (s.canale == c && !s.definitivo.value_or(false) && !s.nascostoDavvero() && mezzo >= da && mezzo < a)
      uscita.push_back(static_cast<int>(i));
  }
  return uscita;
}

std::vector<SegmentoRiunione> Riunione::segmentiAltriOriginali() const {
  std::vector<SegmentoRiunione> uscita;
  for (const auto& s : segmenti) {
    if (s.canale != Canale::altri) continue;
    uscita.push_back(s);
    // Puts back the text from before a correction, so that echoes are compared with what was
    // transcribed. Hidden segments are included as well.
    if (s.originale) uscita.back().testo = *s.originale;
  }
  return uscita;
}

// One live microphone segment is enough for true: either it repeats the other channel, or it is in
// a language other than the user's and altriInSovrapposizione finds the others for that language
// and time.
bool Riunione::diafonia(Canale c, std::int64_t fino) const {
  if (c == Canale::altri) return false;
  const auto [da, a] = intervalloRifinitura(Canale::io, fino);
  const auto A = segmentiAltriOriginali();
  const auto mia = linguaMia();
  for (int i : indiciVivi(Canale::io, da, a)) {
    const auto& s = segmenti[static_cast<std::size_t>(i)];
    if (Interlocutori::ripete(s, A)) return true;
    // A segment without a language gives no evidence here.
    if (!s.lingua || *s.lingua == mia) continue;
    if (altriInSovrapposizione(s.lingua, s.da, s.a)) return true;
  }
  return false;
}

LinguaCanale::Richiesta Riunione::richiestaDefinitiva(Canale c, std::int64_t fino) const {
  const auto s = linguaDelCanale(c);
  // A fixed language overrides whatever the live segments show.
  if (s.fissata) return {*s.fissata, std::nullopt};
  const auto [da, a] = intervalloRifinitura(c, fino);
  const auto A = c == Canale::io ? segmentiAltriOriginali() : std::vector<SegmentoRiunione>{};
  std::set<std::string> lingue;
  for (int i : indiciVivi(c, da, a)) {
    const auto& seg = segmenti[static_cast<std::size_t>(i)];
    // Echoes of the other party must not count as languages spoken into the microphone.
    if (c == Canale::io && Interlocutori::ripete(seg, A)) continue;
    if (seg.lingua) lingue.insert(*seg.lingua);
  }
  if (c == Canale::altri) {
    // The others' language is requested outright only after enough confirmations, and only if the
    // live segments of the span carry no language or include that one.
    if (s.lingua && s.conferme >= LinguaCanale::confermeNecessarie && (lingue.empty() || lingue.count(*s.lingua)))
      return {*s.lingua, std::nullopt};
    return {"auto", s.lingua ? *s.lingua : codiceLingua()};
  }
  const auto mia = linguaMia();
  // One live segment in the user's language is enough to request it. If mia is "it" and the
  // segments show only "en", the request is "auto" with "it" beside it.
  if (lingue.empty() || lingue.count(mia)) return {mia, std::nullopt};
  return {"auto", mia};
}

std::optional<std::string> Riunione::contestoDefinitivo(Canale c, std::int64_t fino) const {
  const double inizio = intervalloRifinitura(c, fino).first;
  std::optional<std::string> L;
  if (c == Canale::altri) {
    const auto s = linguaDelCanale(c);
    L = s.fissata ? s.fissata : s.lingua;
  } else {
    L = linguaMia();
  }
  std::string unito;
  for (const auto& r : righeTrascrizione()) {
    const auto& s = r.segmento;
    // Only lines of this channel that end before the span, or within a small margin after its
    // start, can serve as context.
    if (s.canale != c || s.a > inizio + PassataDefinitiva::margineContesto) continue;
    // Lines without a language stay in; when L is absent, nothing is filtered by language.
    if (L && s.lingua && *s.lingua != *L) continue;
    if (Allucinazioni::soloSaluti(s.testo) || !contieneLettereOCifre(s.testo)) continue;
    unito += (unito.empty() ? "" : " ") + s.testo;
  }
  auto parole = testoRiunione::parti(unito, true);
  if (parole.empty()) return std::nullopt;
  // Keeps the last words, the ones closest to the span.
  if (parole.size() > PassataDefinitiva::paroleContesto)
    parole.erase(parole.begin(), parole.end() - static_cast<std::ptrdiff_t>(PassataDefinitiva::paroleContesto));
  std::string uscita;
  for (const auto& p : parole) uscita += (uscita.empty() ? "" : " ") + p;
  return uscita;
}

// Translations pass to the new segment only if its words equal those of the overlapped old
// segments joined in time order. "ci vediamo" and "domani" can hand theirs to "ci vediamo domani",
// but one changed word gives nullopt.
std::optional<std::map<std::string, std::string>> Riunione::traduzioniEreditate(const SegmentoRiunione& G,
                                                                               const std::vector<int>& tolti) const {
  std::vector<int> C;
  for (int i : tolti) {
    if (i < 0 || i >= static_cast<int>(segmenti.size())) continue;
    const auto& s = segmenti[static_cast<std::size_t>(i)];
    // Segments that merely touch at an end do not overlap.
    if (s.da < G.a && s.a > G.da) C.push_back(i);
  }
  if (C.empty()) return std::nullopt;
  std::stable_sort(C.begin(), C.end(), [&](int x, int y) {
    return segmenti[static_cast<std::size_t>(x)].da < segmenti[static_cast<std::size_t>(y)].da;
  });
  std::vector<std::string> parole;
  for (int i : C) {
    const auto& s = segmenti[static_cast<std::size_t>(i)];
    // One old segment in another language, or without translations, would leave the joined
    // translation incomplete, so nothing is inherited.
    if (s.lingua != G.lingua || !s.traduzioni) return std::nullopt;
    for (auto& p : Interlocutori::parole(s.testo)) parole.push_back(std::move(p));
  }
  if (parole != Interlocutori::parole(G.testo)) return std::nullopt;
  std::optional<std::map<std::string, std::string>> uscita = segmenti[static_cast<std::size_t>(C[0])].traduzioni;
  for (std::size_t k = 1; k < C.size(); ++k)
    testoRiunione::unisciTraduzioni(uscita, segmenti[static_cast<std::size_t>(C[k])].traduzioni);
  return uscita;
}

std::vector<SegmentoRiunione> Riunione::vociEreditate(std::vector<SegmentoRiunione> S,
                                                      const std::vector<int>& tolti) const {
  std::vector<TurnoVoce> turni;
  for (int i : tolti) {
    if (i < 0 || i >= static_cast<int>(segmenti.size())) continue;
    const auto& s = segmenti[static_cast<std::size_t>(i)];
    if (s.voce) turni.push_back({s.da, s.a, *s.voce});
  }
  // With no voices to hand on, the segments go back uncut.
  if (turni.empty()) return S;
  std::vector<SegmentoRiunione> uscita;
  for (const auto& s : S) {
    // A new segment may span several old voice turns; dividi returns it as parts, each with its
    // voice.
    for (auto& [parte, voce] : VociRiunione::dividi(s, turni)) {
      parte.voce = static_cast<int>(voce);
      uscita.push_back(std::move(parte));
    }
  }
  return uscita;
}

PassataDefinitiva::Esito Riunione::applicaDefinitiva(Canale c, std::int64_t fino, bool conVoce,
                                                     std::vector<SegmentoRiunione> S, std::optional<std::string> L,
                                                     const Probabilita& P, bool saltato) {
  using PassataDefinitiva::MotivoTenuto;
  using PassataDefinitiva::Tenuto;
  const auto chiave = std::string(nome(c));
  auto trascritto = trascrittoFino.find(chiave);
  // The live transcript must have reached fino, an absent channel counting as 0. This return comes
  // before any change, so the same span can be tried again later.
  if ((trascritto != trascrittoFino.end() && trascritto->second < fino) || (trascritto == trascrittoFino.end() && fino > 0))
    return {Tenuto{MotivoTenuto::oltreIlVivo}};
  // Must come before rifinitoFino is set to fino, or the span would be empty.
  const auto [da, a] = intervalloRifinitura(c, fino);
  // Progress advances even when the live text is then kept, so the next span starts at fino.
  if (!rifinitoFino) rifinitoFino.emplace();
  (*rifinitoFino)[chiave] = fino;
  const auto tolti = indiciVivi(c, da, a);
  if (saltato) return {Tenuto{MotivoTenuto::saltato}};
  if (!conVoce) return {Tenuto{MotivoTenuto::senzaVoce}};
  // One corrected segment keeps the whole span live, so that the correction is not replaced.
  if (std::any_of(tolti.begin(), tolti.end(), [&](int i) { return segmenti[static_cast<std::size_t>(i)].originale; }))
    return {Tenuto{MotivoTenuto::corretto}};
  const auto A = segmentiAltriOriginali();
  std::size_t vivo = 0, nuovo = 0;
  for (int i : tolti) {
    const auto& s = segmenti[static_cast<std::size_t>(i)];
    // Echoes are left out of the live count, or a final text rightly without them would look too
    // short.
    if (c == Canale::io && Interlocutori::ripete(s, A)) continue;
    vivo += contaParoleDefinitiva(s.testo);
  }
  for (const auto& s : S) nuovo += contaParoleDefinitiva(s.testo);
  if (vivo >= PassataDefinitiva::paroleScarse && PassataDefinitiva::fattoreScarso * nuovo < vivo)
    return {Tenuto{MotivoTenuto::scarso}};
  // The fixed allowance matters for short spans: with 0 live words, up to aggiuntaGonfio new words
  // still pass.
  if (nuovo > PassataDefinitiva::fattoreGonfio * vivo + PassataDefinitiva::aggiuntaGonfio)
    return {Tenuto{MotivoTenuto::gonfio}};
  std::string testi;
  for (const auto& s : S) testi += (testi.empty() ? "" : " ") + s.testo;
  const auto D = Lingue::rileva(testi);
  std::optional<std::string> finale = L;
  // The detected language replaces the given one only when none was given or when their scripts
  // differ.
  if (!L || (D && Lingue::scrittura(*L) != Lingue::scrittura(*D))) finale = D;
  for (auto& s : S) {
    // The language is set before traduzioniEreditate, which compares it, and translations are
    // inherited before vociEreditate can split the segment and change its words.
    s.lingua = finale;
    s.definitivo = true;
    s.traduzioni = traduzioniEreditate(s, tolti);
  }
  S = vociEreditate(std::move(S), tolti);
  // Old segments are hidden, not erased, so the indices in tolti stay valid.
  for (int i : tolti) segmenti[static_cast<std::size_t>(i)].nascosto = true;
  const auto prima = static_cast<int>(segmenti.size());
  // The empty check is needed because all_of is true for an empty list.
  const bool soloEco = !S.empty() && std::all_of(S.begin(), S.end(), [&](const SegmentoRiunione& s) {
    return Interlocutori::ripete(s, A);
  });
  segmenti.insert(segmenti.end(), S.begin(), S.end());
  // A microphone span that holds only echo says nothing about the user's language, so it confirms
  // none.
  if (!(c == Canale::io && soloEco)) {
    auto stato = linguaDelCanale(c);
    stato.confermaDefinitiva(finale, P);
    if (!lingueCanali) lingueCanali.emplace();
    (*lingueCanali)[chiave] = stato;
  }
  // The new segments are those from prima up to, but not including, the last number.
  return {PassataDefinitiva::Sostituito{tolti, prima, static_cast<int>(segmenti.size())}};
}

}  // namespace cervello
