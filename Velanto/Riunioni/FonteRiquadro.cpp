/*
 * Feeds the recorder panel from the meetings controller and carries its buttons back. Each read
 * locks the weak pointer anew and gives an empty or zero value when the controller is gone. Pause,
 * stop and notes start coroutines on the main executor, while screen, translation, discard and
 * naming go through the hooks. Controller changes reach the panel through cambiato.
 */
#include "Velanto/Riunioni/FonteRiquadro.hpp"

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"

namespace velanto {

FonteRiquadroRiunioni::FonteRiquadroRiunioni(std::weak_ptr<nucleo::RiunioniApp> riunioni, Agganci agganci,
                                             std::shared_ptr<nucleo::LivelliOnda> io,
                                             std::shared_ptr<nucleo::LivelliOnda> altri)
    : riunioni_(std::move(riunioni)), agganci_(std::move(agganci)), io_(std::move(io)), altri_(std::move(altri)) {
  if (auto r = riunioni_.lock())
    osserva_ = r->cambiato.collega([this](const std::string&) {
      if (cambiato) cambiato();
    });
}

bool FonteRiquadroRiunioni::inPausa() const {
  auto r = riunioni_.lock();
  return r && r->inPausa();
}

double FonteRiquadroRiunioni::durataRegistrata() const {
  auto r = riunioni_.lock();
  return r ? r->durataRegistrata(fondamenta::orologioParete().adesso()) : 0;
}

std::optional<cervello::Riunione> FonteRiquadroRiunioni::riunioneInCorso() const {
  auto r = riunioni_.lock();
  return r ? r->riunioneInCorso() : std::nullopt;
}

std::vector<FonteRiquadro::Provvisoria> FonteRiquadroRiunioni::provvisorieDaMostrare() const {
  auto r = riunioni_.lock();
  // The recording id is tested before it is dereferenced below; a meeting with no entry in the map
  // gives an empty list.
  if (!r || !r->registrando()) return {};
  auto it = r->provvisorie().find(*r->registrando());
  return it == r->provvisorie().end() ? std::vector<Provvisoria>{} : it->second;
}

std::optional<std::string> FonteRiquadroRiunioni::avvisoLingua() const {
  auto r = riunioni_.lock();
  return r ? r->avvisoLinguaInCorso() : std::nullopt;
}

bool FonteRiquadroRiunioni::schermoInCorso() const { return agganci_.schermoInCorso && agganci_.schermoInCorso(); }

std::vector<float> FonteRiquadroRiunioni::livelli(cervello::Canale c) const {
  const auto& l = c == cervello::Canale::io ? io_ : altri_;
  // Without a level source the panel still gets nine values, all zero, so it can draw a flat wave.
  return l ? l->ultimi(9) : std::vector<float>(9, 0.0f);
}

void FonteRiquadroRiunioni::impostaRiquadroChiuso(bool chiuso) {
  if (auto r = riunioni_.lock()) r->impostaRiquadroChiuso(chiuso);
}

namespace {
void avviaRiquadro(std::weak_ptr<nucleo::RiunioniApp> debole,
                   std::function<fondamenta::Compito<void>(nucleo::RiunioniApp&)> op, const char* nome) {
  auto r = debole.lock();
  if (!r) return;
  // The closure holds a strong pointer, so the controller stays alive while the operation runs.
  // The coroutine reads r and op from the closure, which therefore has to live until it finishes.
  fondamenta::avvia(
      fondamenta::principale(), [r, op = std::move(op)]() -> fondamenta::Compito<void> { co_await op(*r); }, nome);
}
}  // namespace

void FonteRiquadroRiunioni::alternaPausa() {
  avviaRiquadro(
      riunioni_, [](nucleo::RiunioniApp& r) { return r.alternaPausa(); }, "riquadro.pausa");
}

void FonteRiquadroRiunioni::ferma() {
  avviaRiquadro(
      riunioni_, [](nucleo::RiunioniApp& r) { return r.ferma(); }, "riquadro.ferma");
}

void FonteRiquadroRiunioni::aggiungiAppunto(std::string testo) {
  // The text travels inside the closure because the operation may still be running after this call
  // returns.
  avviaRiquadro(
      riunioni_, [t = std::move(testo)](nucleo::RiunioniApp& r) { return r.aggiungiAppunto(t); }, "riquadro.appunto");
}

void FonteRiquadroRiunioni::apriTraduzioneInCorso() {
  auto r = riunioni_.lock();
  if (r && r->registrando() && agganci_.apriTraduzioneInCorso) agganci_.apriTraduzioneInCorso();
}

void FonteRiquadroRiunioni::alternaSchermo() {
  auto r = riunioni_.lock();
  if (!r || !r->registrando()) return;
  // The same button stops a capture in progress; otherwise it asks for the content first and
  // starts afterwards.
  if (schermoInCorso()) {
    if (agganci_.fermaSchermo) agganci_.fermaSchermo();
    return;
  }
  if (!agganci_.scegliSchermo) return;
  // The choice may arrive much later, so the callback takes a weak pointer and a copy of the hook
  // instead of this. Recording is checked again because the meeting may have ended while the user
  // was choosing.
  agganci_.scegliSchermo([debole = riunioni_, avvia = agganci_.avviaSchermo](piattaforma::FiltroSchermo f) {
    auto r = debole.lock();
    if (r && r->registrando() && avvia) avvia(f);
  });
}

void FonteRiquadroRiunioni::scartaRegistrazione() {
  // Hooks are tested before use, since calling an empty std::function throws
  // std::bad_function_call.
  if (agganci_.scarta) agganci_.scarta();
}

void FonteRiquadroRiunioni::nominaVoce(fondamenta::Uuid riunione, int voce, std::string nome) {
  if (agganci_.nominaVoce) agganci_.nominaVoce(riunione, voce, std::move(nome));
}

void FonteRiquadroRiunioni::nominaCanale(fondamenta::Uuid riunione, cervello::Canale canale, std::string nome) {
  if (agganci_.nominaCanale) agganci_.nominaCanale(riunione, canale, std::move(nome));
}

}  // namespace velanto
