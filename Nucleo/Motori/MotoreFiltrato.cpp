/*
 * Keeps clips without voice away from the inner engine's transcription and cleans the texts that
 * come back. A whole clip is analysed first, trimmed if asked, transcribed and then cleaned on the
 * pool. A streaming session forwards the audio as it arrives, keeps a copy and analyses that at
 * the end, before asking the inner session for its text. Both paths share the same cleaning, which
 * replaces the inner engine's elapsed time with the time since their own start.
 */
#include "Nucleo/Motori/MotoreFiltrato.hpp"

#include <fmt/format.h>

#include <typeinfo>

#include "Cervello/Riconoscimento/Allucinazioni.hpp"
#include "Cervello/Riconoscimento/Voce.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/SessioneIntera.hpp"

namespace nucleo {

namespace {

double secondiDa(fondamenta::Istante inizio) { return fondamenta::secondi(fondamenta::orologio().adesso() - inizio); }

Trascrizione nienteVoce(const cervello::Voce::Analisi& analisi, fondamenta::Istante inizio) {
  return Trascrizione{"", secondiDa(inizio), {analisi.motivoNienteVoce()}};
}

// The inner text cleaned; its notes first, then the cleaning notes. A text the
// speech service scored as guessed is not written: no words it could tell. The
// system recogniser's text is written as it heard it: its scores of real English,
// short dictations most of all, reach as low as those of another language.
Trascrizione pulita(Trascrizione interna, fondamenta::Istante inizio) {
  namespace a = cervello::Allucinazioni;
  auto pulito = a::pulisci(interna.testo);
  auto note = std::move(interna.note);
  note.insert(note.end(), pulito.note.begin(), pulito.note.end());
  const auto punteggio = interna.logProbabilitaMedia;
  // A text already emptied by the cleaning gets no verdict on its language. The score is
  // dereferenced only inside this branch, which counts on linguaNonRiconosciuta being false when
  // there is no score.
  if (!pulito.testo.empty() && a::linguaNonRiconosciuta(punteggio)) {
    note.push_back(fmt::format("lingua non riconosciuta: punteggio {:.2f} sotto {:.2f}, testo non scritto", *punteggio,
                               a::sogliaLogProbabilita));
    pulito.testo.clear();
  }
  // The score is passed on even when the text was dropped because of it.
  return Trascrizione{std::move(pulito.testo), secondiDa(inizio), std::move(note), punteggio};
}

// A runaway answer can be megabytes of one repeated unit: cleaned on the pool,
// so the caller's loop (the window's) never waits for it.
fondamenta::Compito<Trascrizione> pulitaAParte(Trascrizione interna, fondamenta::Istante inizio) {
  co_await fondamenta::passaA(fondamenta::sfondo());
  static const fondamenta::Registro registro("trascrizione");
  registro.debug("trascrizione: ripulisco {} byte di testo", interna.testo.size());
  co_return pulita(std::move(interna), inizio);
}

}  // namespace

MotoreFiltrato::MotoreFiltrato(std::shared_ptr<MotoreTrascrizione> interno, bool tagliaSilenzio)
    : interno_(std::move(interno)), tagliaSilenzio_(tagliaSilenzio) {}

std::string MotoreFiltrato::nome() const { return interno_->nome(); }

fondamenta::Compito<void> MotoreFiltrato::prepara() {
  auto interno = interno_;
  auto lavoro = interno->prepara();
  co_await std::move(lavoro);
}

fondamenta::Compito<Trascrizione> MotoreFiltrato::trascrivi(std::vector<float> campioni,
                                                            std::vector<cervello::VoceGlossario> glossario) {
  auto lavoro = trascriviConPrompt(std::move(campioni), std::move(glossario), std::nullopt);
  co_return co_await std::move(lavoro);
}

fondamenta::Compito<Trascrizione> MotoreFiltrato::trascriviConPrompt(
    std::vector<float> campioni, std::vector<cervello::VoceGlossario> glossario,
    std::optional<cervello::ContestoDettatura> contesto) {
  const auto inizio = fondamenta::orologio().adesso();
  auto interno = interno_;
  const bool taglia = tagliaSilenzio_;
  // The analysis describes the clip as received and taglia later uses it for the cut, so the
  // samples must not change between the two.
  const cervello::Voce::Analisi analisi(campioni);
  if (!analisi.haVoce()) co_return nienteVoce(analisi, inizio);
  const auto ricevuti = campioni.size();
  if (taglia) campioni = cervello::Voce::taglia(std::move(campioni), analisi);
  // Counted from the size before the cut: 32000 samples received and 24000 left give 8000,
  // reported in the last note. Without trimming the difference is 0 and no note is added.
  const auto tolti = ricevuti - campioni.size();
  auto lavoro = interno->trascriviConPrompt(std::move(campioni), std::move(glossario), std::move(contesto));
  Trascrizione interna = co_await std::move(lavoro);
  auto pulizia = pulitaAParte(std::move(interna), inizio);
  auto r = co_await std::move(pulizia);
  if (taglia && tolti > 0) r.note.push_back(cervello::Voce::notaTaglio(tolti));
  co_return r;
}

fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> MotoreFiltrato::apriSessione(
    std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) {
  auto io = shared_from_this();
  // Glossary and context are passed as copies here, because the whole-buffer session built below
  // needs them again.
  auto apertura = interno_->apriSessione(glossario, contesto);
  std::shared_ptr<SessioneTrascrizione> interna = co_await std::move(apertura);
  const SessioneTrascrizione& aperta = *interna;
  // The comparison is on the exact dynamic type, so a class derived from SessioneIntera would be
  // treated as streaming. The inner whole-buffer session is dropped unused, and the new one is
  // given this filter as its engine.
  if (typeid(aperta) == typeid(SessioneIntera)) {
    interna->annulla();
    co_return std::make_shared<SessioneIntera>(std::move(io), std::move(glossario), std::move(contesto));
  }
  co_return std::make_shared<SessioneFiltrata>(std::move(interna));
}

SessioneFiltrata::SessioneFiltrata(std::shared_ptr<SessioneTrascrizione> interna) : interna_(std::move(interna)) {}

void SessioneFiltrata::aggiungi(std::vector<float> campioni) {
  if (audio_.aggiungi(campioni)) interna_->aggiungi(std::move(campioni));
}

fondamenta::Compito<Trascrizione> SessioneFiltrata::concludi() {
  const auto inizio = fondamenta::orologio().adesso();
  auto interna = interna_;
  // The check comes before the inner session is concluded: without voice its text is never asked
  // for, so one invented from silence cannot reach the user.
  const cervello::Voce::Analisi analisi(audio_.chiudiEPrendi());
  if (!analisi.haVoce()) {
    interna->annulla();
    co_return nienteVoce(analisi, inizio);
  }
  auto lavoro = interna->concludi();
  Trascrizione r = co_await std::move(lavoro);
  auto pulizia = pulitaAParte(std::move(r), inizio);
  co_return co_await std::move(pulizia);
}

void SessioneFiltrata::annulla() {
  audio_.chiudiESvuota();
  interna_->annulla();
}

}  // namespace nucleo
