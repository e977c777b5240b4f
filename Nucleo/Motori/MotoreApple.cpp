/*
 * Transcribes recorded samples through the platform recogniser, as either the transcriber or the
 * dictation variant. prepara checks that the language is installed and then runs a trial
 * transcription; trascrivi does the real work, both on the engine's serial queue. Inside it,
 * analizza picks a format, converts the samples with bufferPCM, creates an analyser and joins its
 * results. For dictation, glossary terms chosen by stringheContestuali go along as context.
 * Missing languages and failed conversions surface as ErroreApple.
 */
#include "Nucleo/Motori/MotoreApple.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace nucleo {

using fondamenta::tr;
using piattaforma::ErroreRiconoscitore;
using piattaforma::FormatoAudio;
using piattaforma::ModuloRiconoscimento;

ErroreApple ErroreApple::assetMancante(std::string lingua, std::vector<std::string> installate) {
  std::string elenco;
  for (auto& l : installate) elenco += (elenco.empty() ? "" : ", ") + l;
  // The message is composed before `lingua` and `installate` are moved into the error, since it
  // reads both.
  ErroreApple e(Caso::assetMancante, tr("L'asset di riconoscimento ") + lingua + tr(" non è installato (installate: ") +
                                         elenco + tr("). ") +
                                         tr("Velanto non lo scarica da solo: va installato da AssetInventory."));
  e.lingua_ = std::move(lingua);
  e.installate_ = std::move(installate);
  return e;
}

ErroreApple ErroreApple::formatoAudio() {
  return ErroreApple(Caso::formatoAudio,
                     tr("Non riesco a convertire l'audio nel formato del riconoscimento di PocketSphinx."));
}

std::string_view MotoreApple::nomeVariante(Variante v) {
  return v == Variante::transcriber ? "transcriber" : "dictation";
}

// The inverse of nomeVariante; an unknown name gives nothing rather than a default variant.
std::optional<MotoreApple::Variante> MotoreApple::varianteDa(std::string_view nome) {
  if (nome == "transcriber") return Variante::transcriber;
  if (nome == "dictation") return Variante::dictation;
  return std::nullopt;
}

// Without a given name the label is "apple-transcriber" or "apple-dictation", and
// nomeMotoreVisibile relies on that prefix. The queue's name reads locale_, so that member must
// stay declared before coda_.
MotoreApple::MotoreApple(Variante variante, std::string locale, std::optional<std::string> nome,
                         std::shared_ptr<piattaforma::Riconoscitore> riconoscitore)
    : variante_(variante),
      locale_(std::move(locale)),
      nome_(nome ? std::move(*nome) : "apple-" + std::string(nomeVariante(variante))),
      riconoscitore_(std::move(riconoscitore)),
      coda_(std::make_unique<fondamenta::Seriale>("velanto.apple." + piattaforma::identificativoBCP47(locale_))) {}

MotoreApple::~MotoreApple() = default;

ModuloRiconoscimento MotoreApple::modulo() const {
  return {variante_ == Variante::dictation ? ModuloRiconoscimento::Tipo::dettatura
                                           : ModuloRiconoscimento::Tipo::trascrittore,
          piattaforma::identificativoBCP47(locale_), variante_ == Variante::dictation};
}

fondamenta::Compito<void> MotoreApple::prepara() {
  // Keeps the engine alive while the coroutine is suspended. The engine must be owned by a
  // shared_ptr, or shared_from_this throws.
  auto io = std::static_pointer_cast<MotoreApple>(shared_from_this());
  co_await fondamenta::passaA(*coda_);
  const auto m = modulo();
  auto installate = riconoscitore_->lingueInstallate(m.tipo);
  if (std::find(installate.begin(), installate.end(), m.lingua) == installate.end())
    throw ErroreApple::assetMancante(m.lingua, std::move(installate));
  // One second of silence at 16 kHz takes the same path as a dictation, so the recogniser is
  // exercised before the first real one. The transcript is discarded.
  auto riscaldamento = trascrivi(std::vector<float>(16000, 0.0f), {});
  co_await std::move(riscaldamento);
}

fondamenta::Compito<Trascrizione> MotoreApple::trascrivi(std::vector<float> campioni,
                                                         std::vector<cervello::VoceGlossario> glossario) {
  auto io = std::static_pointer_cast<MotoreApple>(shared_from_this());
  // Taken before the move to the queue, so secondiElaborazione includes the time spent waiting
  // behind other work.
  const auto inizio = fondamenta::orologio().adesso();
  co_await fondamenta::passaA(*coda_);
  const auto m = modulo();
  std::vector<std::string> note;
  std::optional<std::vector<std::string>> contesto;
  // The transcriber variant ignores the glossary. The note records how many terms were passed on,
  // as in "contextualStrings: 12", and is left out when there are none.
  if (variante_ == Variante::dictation) {
    auto stringhe = stringheContestuali(glossario);
    if (!stringhe.empty()) {
      note.push_back("contextualStrings: " + std::to_string(stringhe.size()));
      contesto = std::move(stringhe);
    }
  }
  Trascrizione t;
  t.testo = analizza(campioni, m, std::move(contesto));
  t.secondiElaborazione = std::chrono::duration<double>(fondamenta::orologio().adesso() - inizio).count();
  t.note = std::move(note);
  co_return t;
}

std::string MotoreApple::analizza(const std::vector<float>& campioni, const ModuloRiconoscimento& m,
                                  std::optional<std::vector<std::string>> contesto) {
  // Loading a model takes a while: not for a task already given up.
  fondamenta::verificaAnnullamento();
  auto formato = riconoscitore_->formatoMigliore(m);
  if (!formato) throw ErroreApple::formatoAudio();
  // Converted before the analyser is created, so samples that cannot be converted fail without
  // loading a model.
  auto buffer = bufferPCM(campioni, *formato);
  std::unique_ptr<piattaforma::Analizzatore> analizzatore;
  try {
    analizzatore = riconoscitore_->creaAnalizzatore(m);
  } catch (const ErroreRiconoscitore& e) {
    // A language without a model is the missing asset, whichever call meets it first.
    if (e.caso() != ErroreRiconoscitore::Caso::linguaNonInstallata) throw;
    // The installed languages are asked for again here, so the message lists them as they are at
    // the time of the failure.
    throw ErroreApple::assetMancante(m.lingua, riconoscitore_->lingueInstallate(m.tipo));
  }
  if (contesto) analizzatore->impostaContesto(std::move(*contesto));
  auto risultati = analizzatore->analizza(std::move(buffer));
  std::string testo;
  for (auto& r : risultati) {
    // Only definitive results enter the text. They are trimmed and empty ones skipped, so "ciao ",
    // "" and " mondo" join as "ciao mondo" with single spaces.
    if (!r.definitivo) continue;
    std::string pulito(fondamenta::testo::rifila(r.testo));
    if (pulito.empty()) continue;
    testo += (testo.empty() ? "" : " ") + pulito;
  }
  return testo;
}

std::vector<std::string> MotoreApple::stringheContestuali(const std::vector<cervello::VoceGlossario>& glossario) {
  std::vector<std::string> termini;
  std::set<std::string> visti;
  // Terms marked nelPrompt go in first, so the cut at tettoContestuali drops the others before
  // them.
  for (bool nelPrompt : {true, false}) {
    for (auto& v : glossario) {
      if (v.nelPrompt != nelPrompt) continue;
      // Duplicates are found by lower case but the first spelling is kept: "API" followed by "api"
      // leaves just "API".
      if (visti.insert(fondamenta::testo::minuscolo(v.termine)).second) termini.push_back(v.termine);
    }
  }
  if (termini.size() > tettoContestuali) termini.resize(tettoContestuali);
  return termini;
}

std::optional<piattaforma::BufferAudio> MotoreApple::bufferPCM(const std::vector<float>& campioni,
                                                               const FormatoAudio& formato) {
  // No samples is not an error: the analyser is handed an empty optional.
  if (campioni.empty()) return std::nullopt;
  // Frame counts of the recogniser's buffers are 32-bit.
  if (campioni.size() >= (std::size_t{1} << 32)) throw ErroreApple::formatoAudio();
  piattaforma::BufferAudio sorgente;
  sorgente.formato = FormatoAudio{16000, 1, FormatoAudio::Campione::float32, false};
  sorgente.float32 = campioni;
  // When the recogniser takes 16 kHz mono float as it is, the samples skip the conversion.
  if (formato == sorgente.formato) return sorgente;
  auto convertito = piattaforma::convertiBuffer(sorgente, formato);
  if (!convertito) throw ErroreApple::formatoAudio();
  return convertito;
}

}  // namespace nucleo
