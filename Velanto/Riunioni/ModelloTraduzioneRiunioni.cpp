/*
 * Answers the live-translation window from two sources: the meetings controller, held weakly and
 * locked afresh by the methods that read it, and a set of optional hooks for the translator's
 * side. A controller that is gone or a hook left empty gives a neutral answer (false, nothing,
 * zero, an empty list), and an operation without its hook does nothing. Changes announced by the
 * controller are passed on through `cambiato`.
 */
#include "Velanto/Riunioni/ModelloTraduzioneRiunioni.hpp"

namespace velanto {

ModelloTraduzioneRiunioni::ModelloTraduzioneRiunioni(std::weak_ptr<nucleo::RiunioniApp> riunioni, Agganci agganci)
    : riunioni_(std::move(riunioni)), a_(std::move(agganci)) {
  // The subscription is made here or not at all: a controller already gone at construction leaves
  // the window without notices. `cambiato` is tested when a notice arrives, so it may be set after
  // construction.
  if (auto r = riunioni_.lock())
    osserva_ = r->cambiato.collega([this](const std::string&) {
      if (cambiato) cambiato();
    });
}

bool ModelloTraduzioneRiunioni::disponibile() const { return a_.disponibile && a_.disponibile(); }

std::optional<cervello::Riunione> ModelloTraduzioneRiunioni::riunione(const fondamenta::Uuid& id) const {
  auto r = riunioni_.lock();
  if (!r) return std::nullopt;
  // The match is returned as a copy, so the caller can keep it once the controller is unlocked.
  for (const auto& x : r->elenco())
    if (x.id == id) return x;
  return std::nullopt;
}

std::optional<fondamenta::Uuid> ModelloTraduzioneRiunioni::registrando() const {
  auto r = riunioni_.lock();
  return r ? r->registrando() : std::nullopt;
}

std::optional<std::string> ModelloTraduzioneRiunioni::erroreTraduzione() const {
  return a_.erroreTraduzione ? a_.erroreTraduzione() : std::nullopt;
}

std::optional<std::string> ModelloTraduzioneRiunioni::linkDalVivo(const fondamenta::Uuid& id) const {
  return a_.linkDalVivo ? a_.linkDalVivo(id) : std::nullopt;
}

int ModelloTraduzioneRiunioni::spettatori(const fondamenta::Uuid& id) const {
  return a_.spettatori ? a_.spettatori(id) : 0;
}

std::vector<ModelloTraduzione::Frase> ModelloTraduzioneRiunioni::provvisorieDaMostrare(
    const fondamenta::Uuid& id) const {
  std::vector<Frase> v;
  auto r = riunioni_.lock();
  if (!r) return v;
  // Only the grey phrases no final line has caught up with, at their time and language.
  const auto m = riunione(id);
  // The controller wants the meeting itself, so an id missing from its list gives no phrases.
  if (!m) return v;
  for (const auto& p : r->provvisorieDaMostrare(*m)) v.push_back({p.canale, p.da, p.testo, p.lingua});
  return v;
}

bool ModelloTraduzioneRiunioni::interfacciaInglese() const { return a_.interfacciaInglese && a_.interfacciaInglese(); }

namespace {
// Shared by the five operations that take just a meeting's id; an empty hook is skipped, since
// calling it would throw.
void chiamaTraduzione(const std::function<void(const fondamenta::Uuid&)>& f, const fondamenta::Uuid& id) {
  if (f) f(id);
}
}  // namespace

void ModelloTraduzioneRiunioni::creaLinkDalVivo(const fondamenta::Uuid& id) {
  chiamaTraduzione(a_.creaLinkDalVivo, id);
}
void ModelloTraduzioneRiunioni::copiaLinkDalVivo(const fondamenta::Uuid& id) {
  chiamaTraduzione(a_.copiaLinkDalVivo, id);
}
void ModelloTraduzioneRiunioni::spegniLinkDalVivo(const fondamenta::Uuid& id) {
  chiamaTraduzione(a_.spegniLinkDalVivo, id);
}
void ModelloTraduzioneRiunioni::spegniTraduzione(const fondamenta::Uuid& id) {
  chiamaTraduzione(a_.spegniTraduzione, id);
}
void ModelloTraduzioneRiunioni::apriTraduzione(const fondamenta::Uuid& id) { chiamaTraduzione(a_.apriTraduzione, id); }

void ModelloTraduzioneRiunioni::impostaLinguaCanale(const fondamenta::Uuid& id, std::optional<std::string> lingua) {
  if (a_.impostaLinguaCanale) a_.impostaLinguaCanale(id, std::move(lingua));
}

void ModelloTraduzioneRiunioni::impostaTraduzione(const fondamenta::Uuid& id, std::vector<std::string> colonne) {
  if (a_.impostaTraduzione) a_.impostaTraduzione(id, std::move(colonne));
}

}  // namespace velanto
