#include "Fondamenta/Asincrono/Sospendi.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "Fondamenta/Registro.hpp"

namespace fondamenta {
namespace {
std::mutex g_m;
std::multiset<const dettaglio::StatoContinuazioneBase*>& inSospeso() {
  static auto* s = new std::multiset<const dettaglio::StatoContinuazioneBase*>();
  return *s;
}
}  // namespace

namespace dettaglio {

StatoContinuazioneBase::StatoContinuazioneBase(const char* n) : nome(n) {
  std::lock_guard l(g_m);
  inSospeso().insert(this);
}

StatoContinuazioneBase::~StatoContinuazioneBase() {
  std::lock_guard l(g_m);
  if (auto it = inSospeso().find(this); it != inSospeso().end()) inSospeso().erase(it);
}

void StatoContinuazioneBase::reclama() {
  if (usata.exchange(true)) {
    std::fprintf(stderr, "velanto: continuazione '%s' ripresa più di una volta\n", nome);
    std::abort();
  }
  std::lock_guard l(g_m);
  if (auto it = inSospeso().find(this); it != inSospeso().end()) inSospeso().erase(it);
}

void StatoContinuazioneBase::pubblica() {
  if (fase.exchange(2) == 1) riprendiSu(esecutore, h, std::move(contesto));
}

void StatoContinuazioneBase::abbandonata() {
  Registro("asincrono").fault("continuazione {}: abbandonata senza essere ripresa", nome);
}

}  // namespace dettaglio

std::vector<std::string> continuazioniInSospeso() {
  std::vector<std::string> v;
  std::lock_guard l(g_m);
  for (auto* s : inSospeso()) v.emplace_back(s->nome);
  return v;
}

}  // namespace fondamenta
