#pragma once
// What the app and its speaker helper (velanto-voci) say to each other over the
// socket pair the app hands down as descriptor 3. The app sends a request: one
// byte ('D' speakers of a recording, 'E' prints of spans), the sample count
// (u64), the 16 kHz mono samples (f32) and, for 'E', the span count (u32) and
// each span's start and end in seconds (f64). The helper answers each request,
// and once at start after loading the models, with a u32 length and JSON text:
// {"errore": ...} when it could not, else the result. Host byte order: both ends
// are on this machine.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"

namespace nucleo::protocollo_voci {

struct Richiesta {
  char tipo = 'D';
  std::vector<float> campioni;
  std::vector<std::pair<double, double>> tratti;  // 'E' only
};

// A request's bytes in the order they go: its head, its samples (a view of the
// request's own, not copied: an hour of audio is a quarter of a gigabyte) and its tail.
struct Invio {
  std::string testa;
  std::string_view campioni;
  std::string coda;
};
Invio inByte(const Richiesta& r);

// The helper's end, blocking: none / false when the other end is gone.
std::optional<Richiesta> leggiRichiesta(int fd);
bool mandaRisposta(int fd, const nlohmann::json& j);

// The app's end reads a reply from reads that never wait: `dati` holds the bytes read so far.
enum class Raccolta { parziale, intera, guasta };
// `intera` puts the reply in `risposta`; `guasta`: too long, or not JSON.
Raccolta raccogliRisposta(const std::string& dati, nlohmann::json& risposta);

nlohmann::json daRisultato(const sonetrakit::DiarizationResult& r);
sonetrakit::DiarizationResult inRisultato(const nlohmann::json& j);

}  // namespace nucleo::protocollo_voci
