#pragma once
// Helpers shared by the transcriber's source files.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/Tratto.hpp"

namespace nucleo::trascrittore {

inline constexpr double kCampioniAlSecondo = 16000.0;
// Cutters are fed 30 seconds at a time.
inline constexpr std::int64_t kFetta = 480000;

inline const fondamenta::Registro& registro() {
  static const fondamenta::Registro r("riunioni");
  return r;
}

inline std::string chiave(cervello::Canale c) { return std::string(cervello::nome(c)); }

inline double ritardo(const cervello::Riunione& r, cervello::Canale c) {
  auto it = r.ritardo.find(chiave(c));
  return it == r.ritardo.end() ? 0.0 : it->second;
}

inline double secondi(std::int64_t campione, double rit) {
  return static_cast<double>(campione) / kCampioniAlSecondo + rit;
}

// The channel's entry of a per-meeting map, or null.
template <class Id, class C, class V>
V* voceDi(std::map<Id, std::map<C, V>>& mappa, const Id& id, C canale) {
  auto it = mappa.find(id);
  if (it == mappa.end()) return nullptr;
  auto jt = it->second.find(canale);
  return jt == it->second.end() ? nullptr : &jt->second;
}

inline std::vector<cervello::PezzoTrascritto> pezziDi(const RisultatoTratto& r) {
  std::vector<cervello::PezzoTrascritto> pezzi;
  pezzi.reserve(r.segmenti.size());
  for (const auto& s : r.segmenti) pezzi.push_back({s.da, s.a, s.testo, s.silenzio, s.logprob, s.parole});
  return pezzi;
}

// Whether an answer to `a` serves as the answer to `b`: the same request but for
// the earlier text, which a span sent ahead of its turn cannot have yet.
bool stessaRichiesta(const RichiestaTratto& a, const RichiestaTratto& b);

// Takes an id out of a run guard on every way out.
template <class Insieme, class Id>
struct Sentinella {
  Insieme& insieme;
  Id id;
  ~Sentinella() { insieme.erase(id); }
};

}  // namespace nucleo::trascrittore
