#pragma once
// What the program and a keeper of the user's clipboard say to each other over
// their channel (a socket pair, the keeper's descriptor 3).
//
// First the program sends a packet, after its whole length: the server time at
// which the program took the clipboard, the program's window when the keeper
// waits aside (none: it takes the clipboard at once), the program's window
// owning the clipboard as of that time, whether it is to photograph
// the clipboard itself, then each type's name, the name of the type it repeats
// and its data, each after its length. A keeper that photographed the clipboard
// answers with its word (kFotografato) within the program's bound; one whose
// owner is slower says so (kInCorso), reads on by itself and gives its word
// again once it has ended. The program then tells a keeper that waits aside, one
// byte each, that it is about to take the clipboard (the server time follows),
// that it gave the user's items back (take it now), that it lets the keeper go
// (end without taking it; one that holds the clipboard keeps it until somebody
// takes it, and hears no more), or that it ends in order (hand the items to a
// clipboard manager once holding them, and end when one takes them). The
// channel stays open while the keeper holds the user's items: when the program
// takes the clipboard from it for a paste, the keeper waits aside again.
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Piattaforma/Appunti/Fotografia.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"

namespace piattaforma::appunti_x11 {

// The program's paste, for its target's late reads (SelezioneX11::Bersaglio):
// the target's X client, how long from now, and the item's types with their data.
struct PerBersaglio {
  std::uint32_t cliente = 0;
  std::uint32_t millisecondi = 0;
  std::vector<TipoDati> tipi;
  // What the target read of the paste so far (SelezioneX11::FinestraIncolla).
  std::uint32_t letture = 0;
  bool anticipa = false;
  bool operator==(const PerBersaglio&) const = default;
};

struct Pacco {
  xcb_timestamp_t tempo = XCB_CURRENT_TIME;
  xcb_window_t programma = XCB_NONE;
  // A keeper that takes the clipboard at once: the program's window, which owns it as of `tempo`.
  xcb_window_t da = XCB_NONE;
  bool fotografa = false;
  std::vector<TipoDati> tipi;
  // With it the channel stays open for kFineBersaglio.
  std::optional<PerBersaglio> bersaglio;
};

inline constexpr char kPresa = 'P', kRestituiti = 'R', kCongedo = 'C', kAlGestore = 'G';
// kRestituiti for a paste key of the user's held meanwhile: the keeper's
// taking is dated at the key's press (its time follows, as kPresa's).
inline constexpr char kRestituitiDal = 'D';
// The paste's item for its target (PerBersaglio, after its length), sent before
// kRestituiti; its end, when the user pastes by themselves.
inline constexpr char kBersaglio = 'B', kFineBersaglio = 'E';
// The same item as the program's own shortcut goes, to the keeper aside that
// still waits for the user's items back (kPerLaFine, as kBersaglio): should the
// program end before it gives them back (a crash), the keeper serves the
// target's late reads with it and holds the user's keys, as the program would
// have. Each read the target made of the paste since (kLettoDalBersaglio, then
// 1 when it was Chromium's own read ahead), and the paste's window ended
// (kNonPiu).
inline constexpr char kPerLaFine = 'A', kLettoDalBersaglio = 'L', kNonPiu = 'N';
// A packet longer than this is no program's: what a keeper holds is bounded below it.
inline constexpr std::size_t kPaccoMassimo = kCustodiaMassima + (std::size_t{1} << 20);

// A keeper's word once it has photographed the clipboard, and watches the program:
// kFotografato, the bytes it holds, what it kept (bits below), then its window
// (the clipboard's owner once it holds them).
inline constexpr char kFotografato = 'F';
inline constexpr std::uint8_t kCompleta = 1, kTroppo = 2, kTiene = 4, kNonDati = 8, kInCorso = 16;
inline constexpr std::size_t kLunghezzaFoto = 1 + sizeof(std::uint64_t) + 1 + sizeof(xcb_window_t);

template <class T>
std::string_view byteDi(const T& v) {
  return {reinterpret_cast<const char*>(&v), sizeof v};
}

// The packet as it goes on the channel, its length first.
std::string pacco(const Pacco& p);
// A packet's body; nothing when it is not one.
std::optional<Pacco> leggiPacco(const std::string& corpo);
// The next packet on the descriptor; nothing when the channel ends first or it is
// not one.
std::optional<Pacco> riceviPacco(int descrittore);
// Exactly `n` bytes from a descriptor; nothing when it ends or fails first.
std::optional<std::string> leggiEsatti(int descrittore, std::size_t n);
// All of `dati` on a socket; false when it is gone.
bool invia(int canale, std::string_view dati);

// "About to take the clipboard as of `tempo`".
std::string parolaPresa(xcb_timestamp_t tempo);
// "Take the user's items back, dated at `tempo`" (kRestituitiDal).
std::string parolaRestituitiDal(xcb_timestamp_t tempo);
// "The paste's target gets this": kBersaglio (or kPerLaFine) and its body.
std::string parolaBersaglio(const PerBersaglio& b, char tipo = kBersaglio);
// "The target read the paste once more" (kLettoDalBersaglio).
std::string parolaLetto(bool anticipa);

// The keeper's word for a photograph, from its window; `inCorso`: it is still
// being taken, what it holds is said again at its end.
std::string parolaFoto(const Fotografia& f, xcb_window_t finestra, bool inCorso = false);
struct ParolaFoto {
  Custodia custodia;
  xcb_window_t finestra = XCB_NONE;
};
// What a word of kLunghezzaFoto bytes says (`id` left to the program); nothing
// when it is no such word.
std::optional<ParolaFoto> leggiParolaFoto(std::string_view parola);

// The program's next whole message, taken off the front of `sentito`: its
// byte, for kPresa and kRestituitiDal the time, for kBersaglio and kPerLaFine
// the paste, for kLettoDalBersaglio whether it read ahead. Nothing while none is whole.
struct Messaggio {
  char tipo = kCongedo;
  xcb_timestamp_t tempo = XCB_CURRENT_TIME;
  std::optional<PerBersaglio> bersaglio;  // kBersaglio's, kPerLaFine's
  bool anticipa = false;                  // kLettoDalBersaglio's
};
std::optional<Messaggio> prossimoMessaggio(std::string& sentito);

}  // namespace piattaforma::appunti_x11
