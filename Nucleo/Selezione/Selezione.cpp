#include "Nucleo/Selezione/Selezione.hpp"

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo {

namespace tt = fondamenta::testo;

namespace {
constexpr std::string_view kAccorciato = "\u2026";

bool vuoto(std::string_view s) { return tt::rifila(s, tt::Insieme::spaziEACapo).empty(); }

LetturaSelezione esito(auto v) { return LetturaSelezione{v}; }
}  // namespace

bool ComandoPrompt::rigaCopiata(std::string_view testo, const std::optional<std::string>& bundleID) {
  std::string t;
  t.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] == '\r') {
      t += '\n';
      if (i + 1 < testo.size() && testo[i + 1] == '\n') ++i;
    } else {
      t += testo[i];
    }
  }
  if (!DestinazionePrompt::appDiCodice(bundleID)) return false;
  if (t.empty() || t.back() != '\n') return false;
  return t.find('\n') == t.size() - 1;
}

Selezione::Selezione(std::shared_ptr<piattaforma::Accessibilita> ax, FonteApp app,
                     std::shared_ptr<CopiaSelezione> copia)
    : ax_(std::move(ax)), app_(std::move(app)), copia_(std::move(copia)) {}

Selezione::LetturaAX Selezione::leggiAX() {
  LetturaAX r;
  ax_->impostaAttesa(std::chrono::milliseconds(200));
  auto el = ax_->elementoAFuoco();
  if (!el) return r;
  r.testo = ax_->testoSelezionato(el);
  if (!r.testo) return r;
  if (auto i = ax_->intervalloSelezionato(el))
    r.lunghezza = i->lunghezza;
  else
    r.senzaIntervallo = true;
  return r;
}

fondamenta::Compito<LetturaSelezione> Selezione::leggi(std::optional<std::string> bundleID, std::int64_t lunghezza,
                                                       bool accettaSenzaIntervallo, bool scartaRigaSola) {
  using L = LetturaSelezione;
  if (!ax_->fidata()) co_return esito(L::Illeggibile{});
  // The trees of terminals, editors and IDEs give a poor selection: copy there.
  if (DestinazionePrompt::perApp(bundleID, std::nullopt).tipo != DestinazionePrompt::Tipo::agente) {
    auto ax = leggiAX();
    if (ax.testo && !vuoto(*ax.testo)) {
      if (ax.senzaIntervallo && accettaSenzaIntervallo) co_return esito(L::Testo{*ax.testo});
      const auto attesa = ax.senzaIntervallo ? lunghezza : *ax.lunghezza;
      // An application that shortens what it reports marks the cut with "…".
      if (ax.testo->find(kAccorciato) == std::string::npos || tt::lunghezzaUtf16(*ax.testo) == attesa)
        co_return esito(L::Testo{*ax.testo});
    }
  }
  if (!copia_) co_return esito(L::Illeggibile{});
  auto compito = copia_->leggiCopiando();
  auto copiato = co_await std::move(compito);
  if (!copiato) co_return esito(L::Illeggibile{});
  if (vuoto(*copiato)) co_return esito(L::Vuota{});
  if (scartaRigaSola && ComandoPrompt::rigaCopiata(*copiato, bundleID)) co_return esito(L::Vuota{});
  co_return esito(L::Testo{std::move(*copiato)});
}

fondamenta::Compito<LetturaSelezione> Selezione::lettura(std::optional<std::string> bundleID, std::int64_t lunghezza,
                                                         bool accettaSenzaIntervallo, bool scartaRigaSola) {
  auto compito = leggi(std::move(bundleID), lunghezza, accettaSenzaIntervallo, scartaRigaSola);
  auto r = co_await std::move(compito);
  if (auto* t = std::get_if<LetturaSelezione::Testo>(&r.valore)) {
    const auto n = tt::contaCaratteri(t->testo);
    if (n > static_cast<std::size_t>(limite))
      co_return LetturaSelezione{LetturaSelezione::TroppoLunga{static_cast<int>(n)}};
  }
  co_return r;
}

fondamenta::Compito<std::optional<std::string>> Selezione::testoSelezionato() {
  std::optional<std::string> bundleID;
  if (app_.primoPiano)
    if (auto a = app_.primoPiano()) bundleID = a->bundleID;
  auto compito = leggi(bundleID, 0, true, false);
  auto r = co_await std::move(compito);
  if (auto* t = std::get_if<LetturaSelezione::Testo>(&r.valore)) co_return std::move(t->testo);
  co_return std::nullopt;
}

}  // namespace nucleo
