/*
 * Transcribes through requests to the voice service, either with the whole clip in one request or
 * with a session fed while audio arrives. In a session, aggiungi only stores samples and rings a
 * bell; one background task opens the session on the service and sends what has gathered. concludi
 * closes the bell, waits for that task to return the session's id, sends the remaining samples and
 * reads the text. annulla stops the task and tells the service only if the id is known. The two
 * sides share a Coda, whose state is touched under its mutex.
 */
#include "Nucleo/Motori/MotoreMLX.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "Cervello/Glossario/Glossario.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Motori/PCM16.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Json;

namespace {

constexpr int kLimitePrompt = 420;
// Time limits given to the single requests, not to a dictation as a whole. The end of a session
// and the whole clip have the longest ones, as their replies carry the text.
constexpr auto kTempoInizio = std::chrono::seconds(5);
constexpr auto kTempoPezzo = std::chrono::seconds(10);
constexpr auto kTempoFine = std::chrono::seconds(60);
constexpr auto kTempoIntero = std::chrono::seconds(60);
constexpr auto kTempoAnnulla = std::chrono::seconds(2);

MotoreMLX::RispostaTesto decodificaTesto(const std::string& corpo) {
  return Json::decodifica<MotoreMLX::RispostaTesto>(Json::analizza(corpo));
}

}  // namespace

const ParametriPezzi ParametriPezzi::predefiniti{};

void to_json(nlohmann::json& j, const ParametriPezzi& p) {
  // These keys must match the ones read in from_json below; the same object travels as "pezzi" in
  // the request that opens a session.
  j = {{"pausa_s", p.pausa},
       {"minimo_tratto_s", p.minimoTratto},
       {"massimo_tratto_s", p.massimoTratto},
       {"parole_precedenti", p.parolePrecedenti},
       {"calore", p.calore}};
  Json::scriviOpzionale(j, "silenzio_finale_s", p.silenzioFinale);
}

void from_json(const nlohmann::json& j, ParametriPezzi& p) {
  p.pausa = Json::campo<double>(j, "pausa_s");
  p.minimoTratto = Json::campo<double>(j, "minimo_tratto_s");
  p.massimoTratto = Json::campo<double>(j, "massimo_tratto_s");
  p.parolePrecedenti = Json::campo<std::int64_t>(j, "parole_precedenti");
  p.calore = Json::campo<bool>(j, "calore");
  p.silenzioFinale = Json::opzionale<double>(j, "silenzio_finale_s");
}

void from_json(const nlohmann::json& j, MotoreMLX::RispostaTesto& r) {
  // Only "testo" is read as a required field. The others are optional, so a reply without figures
  // or notes is still a valid transcription.
  if (!j.is_object()) throw fondamenta::ErroreJson(fondamenta::tr("risposta: non è un oggetto"));
  r.testo = Json::campo<std::string>(j, "testo");
  r.secondi = Json::opzionale<double>(j, "secondi");
  r.note = Json::opzionale<std::vector<std::string>>(j, "note");
  r.tratti = Json::opzionale<std::int64_t>(j, "tratti");
  r.tratti_prima_del_rilascio = Json::opzionale<std::int64_t>(j, "tratti_prima_del_rilascio");
  r.gia_pronti_al_rilascio = Json::opzionale<std::int64_t>(j, "gia_pronti_al_rilascio");
  r.attesa_s = Json::opzionale<double>(j, "attesa_s");
  r.coda_s = Json::opzionale<double>(j, "coda_s");
  r.log_prob_media = Json::opzionale<double>(j, "log_prob_media");
}

MotoreMLX::MotoreMLX(std::shared_ptr<ServizioVoce> servizio, ParametriPezzi p, std::optional<std::string> nomeScelto)
    : pezzi(std::move(p)), servizio_(std::move(servizio)), nomeScelto_(std::move(nomeScelto)) {}

std::string MotoreMLX::nome() const {
  // Without a chosen name the service is asked at each call, so the answer follows the engine
  // installed at that moment.
  if (nomeScelto_) return *nomeScelto_;
  return std::string(nucleo::nome(servizio_->motoreInstallato()));
}

Compito<void> MotoreMLX::prepara() {
  auto avvio = servizio_->avvia();
  co_await std::move(avvio);
}

std::string MotoreMLX::codiceLingua(const std::optional<cervello::ContestoDettatura>& contesto) {
  // A missing context, like any language other than en, gives "it".
  return contesto && contesto->lingua == cervello::LinguaDettatura::en ? "en" : "it";
}

std::optional<std::string> MotoreMLX::rigaPezzi(const RispostaTesto& r) {
  if (!r.tratti) return std::nullopt;
  // A dictation handled in one piece after the release gets no line. With 3 pieces, 2 of them
  // ready, attesa_s 0.25 and coda_s 1.5 it reads "a pezzi: 3 tratti, 2 pronti al rilascio, attesa
  // 250 ms, coda 1.5 s".
  if (!(*r.tratti >= 2 || (r.tratti_prima_del_rilascio && *r.tratti_prima_del_rilascio >= 1))) return std::nullopt;
  return fmt::format("a pezzi: {} tratti, {} pronti al rilascio, attesa {:.0f} ms, coda {:.1f} s", *r.tratti,
                     r.gia_pronti_al_rilascio.value_or(0), r.attesa_s.value_or(0) * 1000, r.coda_s.value_or(0));
}

Compito<Trascrizione> MotoreMLX::trascrivi(std::vector<float> campioni,
                                           std::vector<cervello::VoceGlossario> glossario) {
  auto t = trascriviConPrompt(std::move(campioni), std::move(glossario), std::nullopt);
  co_return co_await std::move(t);
}

Compito<Trascrizione> MotoreMLX::trascriviConPrompt(std::vector<float> campioni,
                                                    std::vector<cervello::VoceGlossario> glossario,
                                                    std::optional<cervello::ContestoDettatura> contesto) {
  auto inizio = fondamenta::orologio().adesso();
  auto servizio = servizio_;
  // The clock is already running, so the wait for the connection counts in the reported time.
  auto pronto = servizio->collegamentoPronto();
  auto collegamento = co_await std::move(pronto);
  std::map<std::string, std::string> extra{{"X-Lingua", codiceLingua(contesto)}};
  auto prompt = cervello::Glossario::promptPerTrascrizione(glossario, contesto, kLimitePrompt);
  // The prompt travels in a header here, where raw line breaks or accented letters cannot be
  // relied on, hence the encoding. A session sends it in a JSON body instead.
  if (!prompt.empty()) extra["X-Prompt"] = Collegamento::codificaIntestazione(prompt);
  auto richiesta =
      collegamento.richiesta("POST", "/trascrivi", campioniInPCM16(campioni), std::move(extra), kTempoIntero);
  auto corpo = co_await std::move(richiesta);
  auto r = decodificaTesto(corpo);
  co_return Trascrizione{std::move(r.testo), fondamenta::secondi(fondamenta::orologio().adesso() - inizio),
                         r.note.value_or(std::vector<std::string>{}), r.log_prob_media};
}

Compito<std::shared_ptr<SessioneTrascrizione>> MotoreMLX::apriSessione(
    std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) {
  auto servizio = servizio_;
  // Copied before the wait, so a change to `pezzi` while the connection is awaited does not touch
  // this session.
  auto pezziOra = pezzi;
  auto pronto = servizio->collegamentoPronto();
  auto collegamento = co_await std::move(pronto);
  std::optional<std::string> prompt = cervello::Glossario::promptPerTrascrizione(glossario, contesto, kLimitePrompt);
  // An empty prompt becomes no prompt, and the opening request then leaves the key out.
  if (prompt->empty()) prompt.reset();
  co_return std::make_shared<SessioneMLX>(std::move(collegamento), std::move(prompt), pezziOra, codiceLingua(contesto));
}

// ---- the session

namespace {

// The session's only sender of pieces. It awaits each reply before taking more samples, so the
// pieces go out in the order they were spoken, and it returns the id that concludi needs.
Compito<std::string> inviaSessione(Collegamento c, std::optional<std::string> prompt, ParametriPezzi pezzi,
                                   std::string lingua, std::shared_ptr<SessioneMLX::Coda> coda,
                                   fondamenta::Flusso<SessioneMLX::Segnale> campanello) {
  nlohmann::json inizio{{"pezzi", pezzi}, {"lingua", lingua}};
  if (prompt) inizio["prompt"] = *prompt;
  auto avvio = c.richiesta("POST", "/sessione/inizia", Json::scrivi(inizio), {{"Content-Type", "application/json"}},
                           kTempoInizio);
  auto risposta = co_await std::move(avvio);
  auto id = Json::campo<std::string>(Json::analizza(risposta), "sessione");
  {
    // Published as soon as it is known, so that annulla can name the session to the service while
    // this task is still sending.
    std::lock_guard l(coda->m);
    coda->stato.id = id;
  }
  for (;;) {
    auto segnale = co_await campanello.prossimo();
    // The bell ends both for concludi and for a cancellation. The check tells them apart: only a
    // normal end returns the id.
    if (!segnale) {
      fondamenta::verificaAnnullamento();
      co_return id;
    }
    std::vector<float> presi;
    {
      std::lock_guard l(coda->m);
      // The swap empties the queue in one step, so the lock is not held during the request and
      // aggiungi is not kept waiting by the network.
      presi.swap(coda->stato.inAttesa);
    }
    // A ring can find nothing: if samples are added and the bell rings again just before the swap,
    // that swap takes both lots and the next ring meets an empty queue.
    if (presi.empty()) continue;
    // The reply's body is not read; the samples of a failed request are lost.
    auto pezzo = c.richiesta("POST", "/sessione/pezzo?id=" + id, campioniInPCM16(presi), {}, kTempoPezzo);
    co_await std::move(pezzo);
  }
}

}  // namespace

SessioneMLX::SessioneMLX(Collegamento collegamento, std::optional<std::string> prompt, ParametriPezzi pezzi,
                         std::string lingua)
    : collegamento_(std::move(collegamento)), coda_(std::make_shared<Coda>()) {
  // One pending ring is enough, because a ring carries no samples and the sender takes all that is
  // waiting. Rings during a slow request collapse into one.
  auto [flusso, uscita] = fondamenta::creaFlusso<Segnale>(fondamenta::Politica::piuNuovi(1));
  campanello_ = std::move(uscita);
  invio_ = fondamenta::avvia(
      fondamenta::sfondo(),
      [c = collegamento_, prompt = std::move(prompt), pezzi, lingua = std::move(lingua), coda = coda_,
       flusso = std::move(flusso)]() mutable -> Compito<std::string> {
        return inviaSessione(c, prompt, pezzi, lingua, coda, std::move(flusso));
      },
      "voce.invio");
}

SessioneMLX::~SessioneMLX() {
  // Abandoned without an end: stop sending (the service drops idle sessions itself).
  campanello_.fine();
  invio_.annulla();
}

void SessioneMLX::aggiungi(std::vector<float> campioni) {
  std::size_t quanti;
  {
    std::lock_guard l(coda_->m);
    // Audio that arrives after concludi or annulla is dropped; otherwise it would gather in a
    // queue that is no longer emptied.
    if (coda_->stato.chiusa) return;
    auto& a = coda_->stato.inAttesa;
    a.insert(a.end(), campioni.begin(), campioni.end());
    quanti = a.size();
  }
  // Smaller amounts stay queued without a ring until later samples bring the total to
  // kMinimoPezzo, or until concludi sends them as the tail.
  if (quanti >= kMinimoPezzo) campanello_.invia(Segnale{});
}

Compito<Trascrizione> SessioneMLX::concludi() {
  auto inizio = fondamenta::orologio().adesso();
  auto coda = coda_;
  auto collegamento = collegamento_;
  auto invio = invio_;
  {
    std::lock_guard l(coda->m);
    coda->stato.chiusa = true;
  }
  // The order matters: `chiusa` is set first so nothing more is queued, then the bell ends, then
  // the sender is awaited. Taking the remaining samples before it has finished could let the tail
  // overtake a piece still being sent.
  campanello_.fine();
  auto id = co_await invio.valore();
  fondamenta::verificaAnnullamento();
  std::vector<float> resto;
  {
    std::lock_guard l(coda->m);
    resto.swap(coda->stato.inAttesa);
  }
  // Sent even when no samples remain, since it is this reply that brings the text.
  auto fine = collegamento.richiesta("POST", "/sessione/fine?id=" + id, campioniInPCM16(resto), {}, kTempoFine);
  auto corpo = co_await std::move(fine);
  auto r = decodificaTesto(corpo);
  auto note = r.note.value_or(std::vector<std::string>{});
  if (auto riga = MotoreMLX::rigaPezzi(r)) note.insert(note.begin(), *riga);
  {
    std::lock_guard l(coda->m);
    // Set only once the text has been decoded. From then on annulla does nothing, while after a
    // failed end request it can still cancel the session on the service.
    coda->stato.finita = true;
  }
  co_return Trascrizione{std::move(r.testo), fondamenta::secondi(fondamenta::orologio().adesso() - inizio),
                         std::move(note), r.log_prob_media};
}

void SessioneMLX::annulla() {
  std::optional<std::string> id;
  {
    std::lock_guard l(coda_->m);
    if (coda_->stato.finita) return;
    coda_->stato.chiusa = true;
    coda_->stato.inAttesa.clear();
    id = coda_->stato.id;
  }
  campanello_.fine();
  invio_.annulla();
  if (!id) return;  // the service has not seen the session yet
  // The task owns copies of the connection and the id, so it does not depend on this session
  // staying alive, and the caller does not wait for the reply.
  fondamenta::avvia(
      fondamenta::sfondo(),
      [c = collegamento_, id = *id]() -> Compito<> {
        try {
          auto r = c.richiesta("POST", "/sessione/annulla?id=" + id, std::nullopt, {}, kTempoAnnulla);
          co_await std::move(r);
        } catch (...) {
          // A failed cancel changes nothing for the user.
        }
      },
      "voce.annulla");
}

}  // namespace nucleo
