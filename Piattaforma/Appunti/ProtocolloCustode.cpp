#include "Piattaforma/Appunti/ProtocolloCustode.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace piattaforma::appunti_x11 {

namespace {

void aggiungiPezzo(std::string& pacco, std::string_view pezzo) {
  const auto n = static_cast<std::uint32_t>(pezzo.size());
  pacco.append(reinterpret_cast<const char*>(&n), sizeof n);
  pacco += pezzo;
}

// Pieces of a type each: its name, the name it repeats and its data.
void aggiungiTipi(std::string& r, const std::vector<TipoDati>& tipi) {
  for (const auto& t : tipi) {
    aggiungiPezzo(r, t.tipo);
    aggiungiPezzo(r, t.di);
    aggiungiPezzo(r, t.dati);
  }
}

std::size_t misuraTipi(const std::vector<TipoDati>& tipi) {
  std::size_t n = 0;
  for (const auto& t : tipi) n += 3 * sizeof(std::uint32_t) + t.tipo.size() + t.di.size() + t.dati.size();
  return n;
}

// Reads pieces off `testo` from `i`.
struct Lettore {
  std::string_view testo;
  std::size_t i = 0;
  bool pezzo(std::string& fuori) {
    std::uint32_t n = 0;
    if (testo.size() - i < sizeof n) return false;
    std::memcpy(&n, testo.data() + i, sizeof n);
    i += sizeof n;
    if (testo.size() - i < n) return false;
    fuori.assign(testo.substr(i, n));
    i += n;
    return true;
  }
  bool tipi(std::vector<TipoDati>& fuori) {
    while (i < testo.size()) {
      TipoDati t;
      if (!pezzo(t.tipo) || !pezzo(t.di) || !pezzo(t.dati) || t.tipo.empty()) return false;
      fuori.push_back(std::move(t));
    }
    return true;
  }
};

// The client, the time left, the reads so far and whether it reads ahead, then the types.
constexpr std::size_t kTestaBersaglio = 3 * sizeof(std::uint32_t) + 1;

std::string corpoBersaglio(const PerBersaglio& b) {
  std::string r;
  r.reserve(kTestaBersaglio + misuraTipi(b.tipi));
  r.append(byteDi(b.cliente));
  r.append(byteDi(b.millisecondi));
  r.append(byteDi(b.letture));
  r.push_back(b.anticipa ? 1 : 0);
  aggiungiTipi(r, b.tipi);
  return r;
}

std::optional<PerBersaglio> leggiBersaglio(std::string_view corpo) {
  PerBersaglio b;
  if (corpo.size() < kTestaBersaglio) return std::nullopt;
  std::memcpy(&b.cliente, corpo.data(), sizeof b.cliente);
  std::memcpy(&b.millisecondi, corpo.data() + sizeof b.cliente, sizeof b.millisecondi);
  std::memcpy(&b.letture, corpo.data() + 2 * sizeof(std::uint32_t), sizeof b.letture);
  b.anticipa = corpo[3 * sizeof(std::uint32_t)] != 0;
  Lettore l{corpo, kTestaBersaglio};
  if (!l.tipi(b.tipi)) return std::nullopt;
  return b;
}

}  // namespace

std::string pacco(const Pacco& p) {
  const auto bersaglio = p.bersaglio ? corpoBersaglio(*p.bersaglio) : std::string();
  std::string r;
  r.reserve(sizeof(std::uint32_t) + 6 * sizeof(std::uint32_t) + sizeof p.tempo + sizeof p.programma + sizeof p.da + 1 +
            bersaglio.size() + misuraTipi(p.tipi));
  r.append(sizeof(std::uint32_t), '\0');
  aggiungiPezzo(r, byteDi(p.tempo));
  aggiungiPezzo(r, byteDi(p.programma));
  aggiungiPezzo(r, byteDi(p.da));
  aggiungiPezzo(r, p.fotografa ? "F" : "");
  aggiungiPezzo(r, bersaglio);
  aggiungiTipi(r, p.tipi);
  const auto corpo = static_cast<std::uint32_t>(r.size() - sizeof(std::uint32_t));
  std::memcpy(r.data(), &corpo, sizeof corpo);
  return r;
}

std::optional<Pacco> leggiPacco(const std::string& pacco) {
  Pacco r;
  Lettore l{pacco};
  std::string tempo, programma, da, modo, bersaglio;
  if (!l.pezzo(tempo) || tempo.size() != sizeof r.tempo) return std::nullopt;
  std::memcpy(&r.tempo, tempo.data(), sizeof r.tempo);
  if (!l.pezzo(programma) || programma.size() != sizeof r.programma) return std::nullopt;
  std::memcpy(&r.programma, programma.data(), sizeof r.programma);
  if (!l.pezzo(da) || da.size() != sizeof r.da) return std::nullopt;
  std::memcpy(&r.da, da.data(), sizeof r.da);
  if (!l.pezzo(modo) || modo.size() > 1) return std::nullopt;
  r.fotografa = modo == "F";
  if (!l.pezzo(bersaglio)) return std::nullopt;
  if (!bersaglio.empty() && !(r.bersaglio = leggiBersaglio(bersaglio))) return std::nullopt;
  if (!l.tipi(r.tipi)) return std::nullopt;
  return r;
}

std::optional<std::string> leggiEsatti(int descrittore, std::size_t n) {
  std::string r(n, '\0');
  for (std::size_t letti = 0; letti < n;) {
    const auto k = ::read(descrittore, r.data() + letti, n - letti);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return std::nullopt;
    letti += static_cast<std::size_t>(k);
  }
  return r;
}

std::optional<Pacco> riceviPacco(int descrittore) {
  auto lunghezza = leggiEsatti(descrittore, sizeof(std::uint32_t));
  if (!lunghezza) return std::nullopt;
  std::uint32_t n = 0;
  std::memcpy(&n, lunghezza->data(), sizeof n);
  if (n > kPaccoMassimo) return std::nullopt;
  auto corpo = leggiEsatti(descrittore, n);
  if (!corpo) return std::nullopt;
  return leggiPacco(*corpo);
}

bool invia(int canale, std::string_view dati) {
  for (std::size_t inviati = 0; inviati < dati.size();) {
    const auto n = ::send(canale, dati.data() + inviati, dati.size() - inviati, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    inviati += static_cast<std::size_t>(n);
  }
  return true;
}

std::string parolaPresa(xcb_timestamp_t tempo) {
  std::string r(1, kPresa);
  r.append(byteDi(tempo));
  return r;
}

std::string parolaRestituitiDal(xcb_timestamp_t tempo) {
  std::string r(1, kRestituitiDal);
  r.append(byteDi(tempo));
  return r;
}

std::string parolaBersaglio(const PerBersaglio& b, char tipo) {
  const auto corpo = corpoBersaglio(b);
  std::string r(1, tipo);
  r.append(byteDi(static_cast<std::uint32_t>(corpo.size())));
  return r + corpo;
}

std::string parolaLetto(bool anticipa) { return {kLettoDalBersaglio, anticipa ? '\1' : '\0'}; }

std::string parolaFoto(const Fotografia& f, xcb_window_t finestra, bool inCorso) {
  std::string r(1, kFotografato);
  const auto byte = static_cast<std::uint64_t>(f.byte);
  r.append(byteDi(byte));
  // Still reading, it holds what the owner will give.
  const bool tiene = inCorso || !f.elementi.empty();
  const std::uint8_t bit = (f.completa && !inCorso ? kCompleta : 0) | (f.troppoGrande ? kTroppo : 0) |
                           (tiene ? kTiene : 0) | (f.nonDati ? kNonDati : 0) | (inCorso ? kInCorso : 0);
  r += static_cast<char>(bit);
  r.append(byteDi(finestra));
  return r;
}

std::optional<ParolaFoto> leggiParolaFoto(std::string_view parola) {
  if (parola.size() != kLunghezzaFoto || parola[0] != kFotografato) return std::nullopt;
  std::uint64_t byte = 0;
  std::memcpy(&byte, parola.data() + 1, sizeof byte);
  const auto bit = static_cast<std::uint8_t>(parola[1 + sizeof byte]);
  ParolaFoto r;
  auto& c = r.custodia;
  c.id = (bit & kTiene) ? 1 : 0;
  c.byte = static_cast<std::int64_t>(byte);
  c.completa = (bit & kCompleta) != 0;
  c.troppoGrande = (bit & kTroppo) != 0;
  c.nonDati = (bit & kNonDati) != 0;
  c.inCorso = (bit & kInCorso) != 0;
  std::memcpy(&r.finestra, parola.data() + 2 + sizeof byte, sizeof r.finestra);
  return r;
}

std::optional<Messaggio> prossimoMessaggio(std::string& sentito) {
  if (sentito.empty()) return std::nullopt;
  Messaggio m;
  m.tipo = sentito[0];
  if (m.tipo == kBersaglio || m.tipo == kPerLaFine) {
    std::uint32_t n = 0;
    if (sentito.size() < 1 + sizeof n) return std::nullopt;
    std::memcpy(&n, sentito.data() + 1, sizeof n);
    if (n > kPaccoMassimo) {
      m.tipo = kCongedo;
      sentito.clear();
      return m;
    }
    if (sentito.size() < 1 + sizeof n + n) return std::nullopt;
    m.bersaglio = leggiBersaglio(std::string_view(sentito).substr(1 + sizeof n, n));
    if (!m.bersaglio) m.tipo = kCongedo;
    sentito.erase(0, 1 + sizeof n + n);
    return m;
  }
  if (m.tipo == kLettoDalBersaglio) {
    if (sentito.size() < 2) return std::nullopt;
    m.anticipa = sentito[1] != 0;
    sentito.erase(0, 2);
    return m;
  }
  if (m.tipo != kPresa && m.tipo != kRestituitiDal) {
    // A byte that means nothing is a program gone astray: it lets the keeper go.
    if (m.tipo != kRestituiti && m.tipo != kAlGestore && m.tipo != kFineBersaglio && m.tipo != kNonPiu)
      m.tipo = kCongedo;
    sentito.erase(0, 1);
    return m;
  }
  if (sentito.size() < 1 + sizeof(xcb_timestamp_t)) return std::nullopt;
  std::memcpy(&m.tempo, sentito.data() + 1, sizeof m.tempo);
  sentito.erase(0, 1 + sizeof m.tempo);
  return m;
}

}  // namespace piattaforma::appunti_x11
