/*
 * Writes and reads the messages exchanged with the helper process over a descriptor. inByte lays
 * out a request and leiggiRichiesta reads it back field by field, so the two must agree on order
 * and widths. mandaRisposta sends a length and JSON text, which raccogliRisposta recognises in a
 * buffer that grows as bytes arrive. daRisultato and inRisultato turn a diarization result into
 * that JSON and back, and share its key names.
 */
#include "NucleoVoci/ProtocolloVoci.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace nucleo::protocollo_voci {

namespace {

// Two hours of audio at most per request: a bound on what a length may ask for.
constexpr std::uint64_t kCampioniMassimi = std::uint64_t{16000} * 7200 * 2;
// 268435456 bytes. A larger announced length is taken as a broken reply, without waiting for its
// bytes.
constexpr std::uint32_t kRispostaMassima = std::uint32_t{256} << 20;

// write may take only part of the bytes, so it is repeated from where it stopped; a call
// interrupted by a signal is tried again.
bool scrivi(int fd, const void* dati, std::size_t n) {
  const auto* p = static_cast<const char*>(dati);
  while (n > 0) {
    const auto w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Fills the whole buffer or fails. The end of the stream gives false whether it comes before the
// first byte or halfway through a value.
bool leggi(int fd, void* dati, std::size_t n) {
  auto* p = static_cast<char*>(dati);
  while (n > 0) {
    const auto r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

template <class T>
void aggiungi(std::string& s, const T& v) {
  // Copies the value's raw bytes, so the argument's type decides the width on the wire:
  // leggiRichiesta must read with the same type.
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

Invio inByte(const Richiesta& r) {
  Invio i;
  const std::uint64_t n = r.campioni.size();
  i.testa.push_back(r.tipo);
  aggiungi(i.testa, n);
  // Valid only while r lives and its samples are not changed, so the Invio has to be sent before
  // that.
  i.campioni = std::string_view(reinterpret_cast<const char*>(r.campioni.data()), n * sizeof(float));
  // With two samples and one span, an 'E' request has a head of 9 bytes, 8 bytes of samples and a
  // tail of 20 (4 for the count, 16 for the two ends). A 'D' request has no tail, not even a zero
  // count.
  if (r.tipo != 'E') return i;
  aggiungi(i.coda, static_cast<std::uint32_t>(r.tratti.size()));
  for (const auto& [da, a] : r.tratti) {
    aggiungi(i.coda, da);
    aggiungi(i.coda, a);
  }
  return i;
}

std::optional<Richiesta> leggiRichiesta(int fd) {
  Richiesta r;
  std::uint64_t n = 0;
  // The count is checked before the resize below, so a wrong length cannot ask for a huge
  // allocation.
  if (!leggi(fd, &r.tipo, 1) || (r.tipo != 'D' && r.tipo != 'E') || !leggi(fd, &n, sizeof n) || n > kCampioniMassimi)
    return std::nullopt;
  r.campioni.resize(n);
  if (!leggi(fd, r.campioni.data(), n * sizeof(float))) return std::nullopt;
  if (r.tipo != 'E') return r;
  std::uint32_t quanti = 0;
  // More spans than samples are refused, which also bounds the second allocation.
  if (!leggi(fd, &quanti, sizeof quanti) || quanti > n) return std::nullopt;
  r.tratti.resize(quanti);
  for (auto& [da, a] : r.tratti)
    if (!leggi(fd, &da, sizeof da) || !leggi(fd, &a, sizeof a)) return std::nullopt;
  return r;
}

bool mandaRisposta(int fd, const nlohmann::json& j) {
  // dump() throws if a string in j is not valid UTF-8; nothing has been written at that point.
  const auto testo = j.dump();
  const auto n = static_cast<std::uint32_t>(testo.size());
  return scrivi(fd, &n, sizeof n) && scrivi(fd, testo.data(), testo.size());
}

namespace {

std::optional<nlohmann::json> inJson(std::string_view testo) {
  // Parsing with exceptions turned off marks bad text as discarded instead of throwing.
  auto j = nlohmann::json::parse(testo, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

// Called again as bytes arrive. With an announced length of 10, up to 13 bytes are `parziale`, 14
// are a whole reply and 15 are `guasta`, because the buffer may hold one reply only. `risposta` is
// left untouched unless the result is `intera`.
Raccolta raccogliRisposta(const std::string& dati, nlohmann::json& risposta) {
  std::uint32_t n = 0;
  if (dati.size() < sizeof n) return Raccolta::parziale;
  std::memcpy(&n, dati.data(), sizeof n);
  if (n > kRispostaMassima || dati.size() > sizeof n + n) return Raccolta::guasta;
  if (dati.size() < sizeof n + n) return Raccolta::parziale;
  auto j = inJson(std::string_view(dati).substr(sizeof n));
  if (!j) return Raccolta::guasta;
  risposta = std::move(*j);
  return Raccolta::intera;
}

nlohmann::json daRisultato(const sonetrakit::DiarizationResult& r) {
  nlohmann::json segmenti = nlohmann::json::array();
  for (const auto& s : r.segments)
    segmenti.push_back({{"voce", s.speakerId},
                        {"da", s.startTimeSeconds},
                        {"a", s.endTimeSeconds},
                        {"qualita", s.qualityScore},
                        {"impronta", s.embedding}});
  nlohmann::json j{{"segmenti", segmenti}};
  // The key is left out when there is no database, so inRisultato can tell none from an empty one.
  if (r.speakerDatabase) j["voci"] = *r.speakerDatabase;
  return j;
}

sonetrakit::DiarizationResult inRisultato(const nlohmann::json& j) {
  sonetrakit::DiarizationResult r;
  // at() throws when a key is missing, so an {"errore": ...} reply has to be recognised before
  // coming here.
  for (const auto& s : j.at("segmenti"))
    r.segments.emplace_back(s.at("voce").get<std::string>(), s.at("impronta").get<std::vector<float>>(),
                            s.at("da").get<float>(), s.at("a").get<float>(), s.at("qualita").get<float>());
  if (j.contains("voci")) r.speakerDatabase = j.at("voci").get<std::map<std::string, std::vector<float>>>();
  return r;
}

}  // namespace nucleo::protocollo_voci
