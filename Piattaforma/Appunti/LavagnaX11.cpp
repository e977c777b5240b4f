// The CLIPBOARD selection of an X display, owned and served by the program itself
// on a thread of its own: every SelectionRequest for a promised type is one read,
// handed to the provider with its requestor; large data goes out and comes in by
// INCR; reads of another owner are bounded in size, in silence and as a whole.
// At the end, what the program owns goes to a clipboard manager, else to a keeper
// process; the user's items the program writes over wait meanwhile with a keeper
// aside, which photographed them itself from their owner.
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "Fondamenta/Asincrono/FiloConCiclo.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Piattaforma/Appunti/Fotografia.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma {
namespace {

using fondamenta::Durata;
using fondamenta::Istante;
using namespace std::chrono_literals;

// An owner that says nothing for this long is given up for the current read, and
// later reads of the same owner fail at once.
constexpr Durata kSilenzio = 500ms;
// A requestor that stops taking INCR pieces for this long is dropped.
constexpr Durata kAbbandonoIncr = 5s;
// How long a clipboard manager may take to keep what the program owns at its end.
constexpr Durata kConsegna = 2s;
// How long a keeper of ours may take to start and take the clipboard (a loaded
// machine, a sanitized build).
constexpr Durata kPresaCustode = 5s;
// The next keeper ahead starts this long after one was taken, once the paste
// that took it is done.
constexpr Durata kProssimoCustode = 1s;
// A photograph of the user's clipboard ends after this, later by the time its
// data would take at an ordinary clipboard's pace (kBytePerSecondo): an owner
// that sends a byte at a time does not hold it for ever, a large screenshot is
// still read whole.
constexpr Durata kFoto = 1s;
constexpr std::uint64_t kBytePerSecondo = std::uint64_t{32} << 20;
Durata oltreIlPasso(std::size_t letti) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(letti * 1'000'000'000ull / kBytePerSecondo));
}
// Data above this goes out by INCR, in pieces as large (within what one request
// of the server takes): a large clipboard goes in few round trips.
constexpr std::size_t kSogliaIncr = 256 * 1024;

constexpr const char* kTesto = "UTF8_STRING";
constexpr const char* kTestoMime = "text/plain;charset=utf-8";
constexpr const char* kHTML = "text/html";

using x11::Risposta;

using fondamenta::testo::minuscolo;

// The names X programs offer one text under (GTK offers them all). The two that
// say UTF-8 are the text itself, the first of them present is read; the others
// are offered again from it: as they are, or in Latin-1 for the two that name it.
constexpr std::array<std::string_view, 2> kTestoUtf8{"utf8_string", "text/plain;charset=utf-8"};
constexpr std::array<std::string_view, 4> kAltriTesto{"text/plain", "text", "string", "compound_text"};
bool latino(std::string_view nome) {
  const auto n = minuscolo(nome);
  return n == "string" || n == "compound_text";
}

// The type `tipo` repeats in an item of `tipi`: the text in UTF-8 under its first name.
std::optional<std::string> testoRipetuto(const std::string& tipo, const std::vector<std::string>& tipi) {
  const auto n = minuscolo(tipo);
  const bool testo = std::find(kTestoUtf8.begin(), kTestoUtf8.end(), n) != kTestoUtf8.end() ||
                     std::find(kAltriTesto.begin(), kAltriTesto.end(), n) != kAltriTesto.end();
  if (!testo) return std::nullopt;
  for (auto utf8 : kTestoUtf8)
    for (const auto& t : tipi)
      if (minuscolo(t) == utf8) {
        if (t == tipo) return std::nullopt;
        return t;
      }
  return std::nullopt;
}

// UTF-8 text in Latin-1: a character beyond it, or a byte that is no UTF-8, is "?".
std::string inLatino1(std::string_view s) {
  const auto u = fondamenta::testo::aUnicodeString(s);
  std::string r;
  r.reserve(s.size());
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    r += c <= 0xff ? static_cast<char>(c) : '?';
  }
  return r;
}

// What goes to the keeper, after its whole length: the server time at which the
// program took the clipboard, the program's window when the keeper waits aside
// (none: it takes the clipboard at once), whether it is to photograph the
// clipboard itself, then each type's name, the name of the type it repeats and
// its data, each after its length.
struct Pacco {
  xcb_timestamp_t tempo = XCB_CURRENT_TIME;
  xcb_window_t programma = XCB_NONE;
  bool fotografa = false;
  std::vector<TipoDati> tipi;
};

// What the program then tells a keeper that waits aside, one byte each: it is
// about to take the clipboard (the server time follows), it gave the user's items
// back (take it now), it lets the keeper go (end without taking it).
constexpr char kPresa = 'P', kRestituiti = 'R', kCongedo = 'C';
// A packet longer than this is no program's: what a keeper holds is bounded below it.
constexpr std::size_t kPaccoMassimo = kCustodiaMassima + (std::size_t{1} << 20);

// A keeper's word once it has photographed the clipboard, and watches the program:
// kFoto, the bytes it holds, then what it kept (bits below).
constexpr char kFotografato = 'F';
constexpr std::uint8_t kCompleta = 1, kTroppo = 2, kTiene = 4;
constexpr std::size_t kLunghezzaFoto = 1 + sizeof(std::uint64_t) + 1;

void aggiungiPezzo(std::string& pacco, std::string_view pezzo) {
  const auto n = static_cast<std::uint32_t>(pezzo.size());
  pacco.append(reinterpret_cast<const char*>(&n), sizeof n);
  pacco += pezzo;
}

template <class T>
std::string_view byteDi(const T& v) {
  return {reinterpret_cast<const char*>(&v), sizeof v};
}

std::string pacco(const Pacco& p) {
  std::size_t n = 0;
  for (const auto& t : p.tipi) n += 3 * sizeof(std::uint32_t) + t.tipo.size() + t.di.size() + t.dati.size();
  std::string r;
  r.reserve(sizeof(std::uint32_t) + 4 * sizeof(std::uint32_t) + sizeof p.tempo + sizeof p.programma + 1 + n);
  r.append(sizeof(std::uint32_t), '\0');
  aggiungiPezzo(r, byteDi(p.tempo));
  aggiungiPezzo(r, byteDi(p.programma));
  aggiungiPezzo(r, p.fotografa ? "F" : "");
  for (const auto& t : p.tipi) {
    aggiungiPezzo(r, t.tipo);
    aggiungiPezzo(r, t.di);
    aggiungiPezzo(r, t.dati);
  }
  const auto corpo = static_cast<std::uint32_t>(r.size() - sizeof(std::uint32_t));
  std::memcpy(r.data(), &corpo, sizeof corpo);
  return r;
}

std::optional<Pacco> leggiPacco(const std::string& pacco) {
  Pacco r;
  std::size_t i = 0;
  auto pezzo = [&](std::string& fuori) {
    std::uint32_t n = 0;
    if (pacco.size() - i < sizeof n) return false;
    std::memcpy(&n, pacco.data() + i, sizeof n);
    i += sizeof n;
    if (pacco.size() - i < n) return false;
    fuori.assign(pacco, i, n);
    i += n;
    return true;
  };
  std::string tempo, programma, modo;
  if (!pezzo(tempo) || tempo.size() != sizeof r.tempo) return std::nullopt;
  std::memcpy(&r.tempo, tempo.data(), sizeof r.tempo);
  if (!pezzo(programma) || programma.size() != sizeof r.programma) return std::nullopt;
  std::memcpy(&r.programma, programma.data(), sizeof r.programma);
  if (!pezzo(modo) || modo.size() > 1) return std::nullopt;
  r.fotografa = modo == "F";
  while (i < pacco.size()) {
    TipoDati t;
    if (!pezzo(t.tipo) || !pezzo(t.di) || !pezzo(t.dati) || t.tipo.empty()) return std::nullopt;
    r.tipi.push_back(std::move(t));
  }
  return r;
}

// Exactly `n` bytes from a descriptor; nothing when it ends or fails first.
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

std::string parolaFoto(const Fotografia& f) {
  std::string r(1, kFotografato);
  const auto byte = static_cast<std::uint64_t>(f.byte);
  r.append(byteDi(byte));
  const std::uint8_t bit = (f.completa ? kCompleta : 0) | (f.troppoGrande ? kTroppo : 0) |
                           (f.elementi.empty() ? 0 : kTiene);
  r += static_cast<char>(bit);
  return r;
}

class LavagnaX11 final : public Lavagna {
 public:
  LavagnaX11(xcb_connection_t* c, xcb_screen_t* schermo, std::vector<std::string> custode)
      : c_(c), radice_(schermo->root), custode_(std::move(custode)) {
    maschera_ = xcb_get_setup(c_)->resource_id_mask;
    finestra_ = xcb_generate_id(c_);
    std::uint32_t eventi = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, finestra_, radice_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      schermo->root_visual, XCB_CW_EVENT_MASK, &eventi);
    clipboard_ = atomo("CLIPBOARD");
    targets_ = atomo("TARGETS");
    timestamp_ = atomo("TIMESTAMP");
    incr_ = atomo("INCR");
    proprieta_ = atomo("VELANTO_APPUNTI");
    tempo_ = atomo("VELANTO_TEMPO");
    const xcb_query_extension_reply_t* xf = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (xf && xf->present) {
      Risposta<xcb_xfixes_query_version_reply_t> v(
          xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
      if (v) {
        eventoXfixes_ = xf->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        xcb_xfixes_select_selection_input(c_, finestra_, clipboard_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      }
    }
    std::uint32_t massimo = xcb_get_maximum_request_length(c_) * 4u;
    sogliaIncr_ = std::min<std::size_t>(kSogliaIncr, massimo > 1024 ? massimo - 1024 : 1024);
    xcb_flush(c_);
    filo_ = std::make_unique<fondamenta::FiloConCiclo>("velanto.appunti");
    // Events may also arrive with a job's reply, buffered by xcb: look after each batch.
    const bool avviato = filo_->avvia(
        [this] {
          filo_->osserva(
              xcb_get_file_descriptor(c_), [this] { trattaPendenti(); },
              fondamenta::FiloConCiclo::Richiamo::ancheDopoILavori);
        },
        std::chrono::seconds(5));
    if (!avviato) {
      filo_.reset();
      xcb_disconnect(c_);
      throw fondamenta::Errore(
          fondamenta::tr("Gli appunti non sono disponibili: il sistema non ha avviato il loro filo."));
    }
    // Without a clipboard manager a keeper waits ahead from the start, so even
    // the first paste hands the user's items over at once.
    if (!custode_.empty() && eventoXfixes_ != 0)
      filo_->esegui([this] {
        if (!gestorePresente()) pronto_ = lanciaCustode();
      });
  }

  ~LavagnaX11() override {
    filo_->esegui([this] { consegnaAllaFine(); });
    filo_.reset();
    xcb_disconnect(c_);
  }

  void lasciaAllUscita() override {
    filo_->esegui([this] { consegnaAllaFine(); });
  }

  // The keeper's start: owns `tipi` as of `tempo`, when the program it keeps for
  // took the clipboard, so the server refuses it when somebody took it since.
  bool subentra(std::vector<TipoDati> tipi, xcb_timestamp_t tempo) {
    return filo_->esegui([&] {
      Posseduto p;
      p.tempo = tempo;
      p.fissi = std::move(tipi);
      return possiedi(std::move(p));
    });
  }

  // Serves what the program owns until somebody else takes the clipboard or the
  // display goes: the keeper's whole life.
  void tieniFinchePosseduto() {
    filo_->esegui([this] {
      while (posseduto_ && !rotta_) {
        auto ev =
            attendiEvento([&](xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_SELECTION_CLEAR; },
                          fondamenta::orologio().adesso() + std::chrono::hours(1));
        if (ev) tratta(ev.get());
        trattaPendenti();
      }
    });
  }

  // The life of a keeper that waits aside, before it takes the clipboard: it
  // follows who owns it until the program (its window `programma`, its channel
  // `canale`) gives the user's items back or ends. The time to take it as of is
  // the program's last taking, so whoever took it since keeps it. Nothing when
  // somebody else took the clipboard first, the program let the keeper go, or
  // it ended without ever taking it. `detto`, when given, goes to the program
  // once the keeper watches it (nothing when it cannot go).
  std::optional<xcb_timestamp_t> attendiIlRilascio(xcb_window_t programma, int canale, std::string_view detto = {}) {
    return filo_->esegui([&]() -> std::optional<xcb_timestamp_t> {
      // Without XFixes, neither a new owner nor the program's end can be seen.
      if (eventoXfixes_ == 0) return std::nullopt;
      // The end of the program's window is the program's: every request it
      // made was carried out before, its takings of the clipboard among them.
      const std::uint32_t struttura = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      auto osserva = xcb_change_window_attributes_checked(c_, programma, XCB_CW_EVENT_MASK, &struttura);
      auto domanda = xcb_get_selection_owner(c_, clipboard_);
      bool finito = Risposta<xcb_generic_error_t>(xcb_request_check(c_, osserva)) != nullptr;
      Risposta<xcb_get_selection_owner_reply_t> risposta(xcb_get_selection_owner_reply(c_, domanda, nullptr));
      if (!risposta) return std::nullopt;
      // Watching from here on: the program may take the clipboard once told.
      if (!detto.empty() && !invia(canale, detto)) return std::nullopt;
      xcb_window_t proprietario = risposta->owner;
      // The program's last taking, as it told us before the server saw it or
      // as the server showed it: the later one.
      std::optional<xcb_timestamp_t> presa;
      auto nota = [&](xcb_timestamp_t t) {
        if (!presa || *presa == XCB_CURRENT_TIME ||
            (t != XCB_CURRENT_TIME && static_cast<std::int32_t>(t - *presa) > 0))
          presa = t;
      };
      std::string sentito;
      bool chiuso = false, verificato = false;
      enum class Detto { niente, restituiti, congedo };
      auto capisci = [&] {
        while (!sentito.empty()) {
          if (sentito[0] == kRestituiti) return Detto::restituiti;
          if (sentito[0] != kPresa) return Detto::congedo;
          if (sentito.size() < 1 + sizeof(xcb_timestamp_t)) break;
          xcb_timestamp_t t;
          std::memcpy(&t, sentito.data() + 1, sizeof t);
          nota(t);
          sentito.erase(0, 1 + sizeof t);
        }
        return Detto::niente;
      };
      auto ascolta = [&] {
        char buf[256];
        const auto n = ::read(canale, buf, sizeof buf);
        if (n > 0) sentito.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN)) chiuso = true;
      };
      for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
          Risposta<xcb_generic_event_t> ev(e);
          const std::uint8_t tipo = e->response_type & 0x7f;
          if (tipo == eventoXfixes_) {
            auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
            // Changes made before the question are in its answer already.
            const auto dopo = static_cast<std::int16_t>(static_cast<std::uint16_t>(n->sequence - domanda.sequence));
            if (n->selection != clipboard_ || dopo < 0) continue;
            if (n->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
              // Somebody else took it (or emptied it): theirs now.
              if (n->owner != programma) return std::nullopt;
              proprietario = programma;
              nota(n->selection_timestamp);
            } else if (proprietario == programma) {
              // The program's window or connection went while it owned the clipboard.
              return n->selection_timestamp;
            } else {
              proprietario = XCB_NONE;
            }
          } else if (tipo == XCB_DESTROY_NOTIFY &&
                     reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == programma) {
            finito = true;
          } else {
            tratta(e);
          }
        }
        if (xcb_connection_has_error(c_)) return std::nullopt;
        if (finito) {
          // Everything the program said is in the channel by now, and one round
          // trip brings every change of owner the server made before its end.
          while (!chiuso) {
            pollfd p{canale, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            ascolta();
          }
          if (!verificato) {
            verificato = true;
            Risposta<xcb_get_selection_owner_reply_t>(
                xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
            continue;
          }
          const auto d = capisci();
          if (d == Detto::congedo) return std::nullopt;
          if (d == Detto::restituiti) return presa.value_or(XCB_CURRENT_TIME);
          // Gone before we could watch it, after taking the clipboard: the
          // server refuses our time when somebody took it since.
          if (proprietario == programma || proprietario == XCB_NONE) return presa;
          return std::nullopt;
        }
        switch (capisci()) {
          case Detto::restituiti: return presa.value_or(XCB_CURRENT_TIME);
          case Detto::congedo: return std::nullopt;
          case Detto::niente: break;
        }
        pollfd attese[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {canale, POLLIN, 0}};
        // A closed channel is no message: the program's window tells its end.
        if (::poll(attese, chiuso ? 1 : 2, -1) < 0 && errno != EINTR) return std::nullopt;
        if (!chiuso && attese[1].revents != 0) ascolta();
      }
    });
  }

  fondamenta::Esecutore& esecutore() override { return *filo_; }

  ElencoTipi tipi() override {
    return filo_->esegui([this] {
      attendiCustode();
      ElencoTipi r;
      auto proprietario = proprietarioAttuale();
      if (proprietario == XCB_NONE) return r;
      if (proprietario == finestra_) {
        if (posseduto_) r.elementi.push_back(posseduto_->tipi());
        return r;
      }
      auto l = leggiDaAltri(targets_, 1 << 20);
      if (l.esito != LetturaAppunti::Esito::letto) {
        r.completo = l.esito == LetturaAppunti::Esito::assente;
        return r;
      }
      std::vector<std::string> nomi;
      for (std::size_t i = 0; i + 4 <= l.dati.size(); i += 4) {
        xcb_atom_t a;
        std::memcpy(&a, l.dati.data() + i, 4);
        auto n = nomeAtomo(a);
        if (n.empty() || meta(n) || std::find(nomi.begin(), nomi.end(), n) != nomi.end()) continue;
        nomi.push_back(n);
      }
      if (!nomi.empty()) r.elementi.push_back(std::move(nomi));
      return r;
    });
  }

  LetturaAppunti leggi(std::size_t elemento, const std::string& tipo, std::size_t massimo,
                       std::optional<Istante> entro) override {
    return filo_->esegui([&]() -> LetturaAppunti {
      attendiCustode();
      if (elemento != 0) return {};
      auto proprietario = proprietarioAttuale();
      if (proprietario == XCB_NONE) return {};
      if (proprietario == finestra_) return letturaPropria(tipo, massimo);
      return leggiDaAltri(atomo(tipo), massimo, entro);
    });
  }

  std::optional<std::string> tipoRipetuto(const std::string& tipo, const std::vector<std::string>& tipi) const override {
    return testoRipetuto(tipo, tipi);
  }

  bool conteggioFedele() override { return eventoXfixes_ != 0; }

  std::int64_t conteggio() override {
    return filo_->esegui([this] {
      attendiCustode();
      proprietarioAttuale();
      return conteggio_;
    });
  }

  std::int64_t scrivi(const std::vector<std::vector<TipoDati>>& elementi) override {
    return filo_->esegui([&] {
      attendiCustode();
      return scriviQui(elementi);
    });
  }

  // Owned by us alone, the user's items would go with us, by a crash too: a keeper
  // takes them (a clipboard manager has already kept a copy, as of every owner).
  // A keeper aside with a photograph holds other items than these.
  std::int64_t restituisci(const std::vector<std::vector<TipoDati>>& elementi) override {
    return filo_->esegui([&] {
      attendiCustode();
      congedaRiserva();
      const auto r = scriviQui(elementi);
      if (posseduto_ && !custode_.empty() && !gestorePresente()) affidaAlCustode();
      return r;
    });
  }

  // Killed between its write over them and their return, the program would take
  // the user's items along: the keeper started ahead photographs them from their
  // owner, there and then, and waits aside with them, so nobody waits for a
  // process to start and none of them passes through this program's memory. One
  // that photographed this very clipboard already stays.
  std::optional<Custodia> custodisci() override {
    return filo_->esegui([this]() -> std::optional<Custodia> {
      attendiCustode();
      if (custode_.empty() || eventoXfixes_ == 0 || rotta_ || gestorePresente()) {
        congedaRiserva();
        return std::nullopt;
      }
      const auto proprietario = proprietarioAttuale();
      if (riserva_ && riserva_->conteggio == conteggio_ && riservaViva()) return riserva_->custodia;
      congedaRiserva();
      // Nothing to keep.
      if (proprietario == XCB_NONE) return Custodia{};
      auto canale = custodePronto();
      if (!canale) return std::nullopt;
      riserva_ = Riserva{};
      riserva_->canale = *canale;
      riserva_->conteggio = conteggio_;
      Pacco p;
      p.programma = finestra_;
      p.fotografa = true;
      auto parola = invia(*canale, pacco(p)) ? attendiFoto() : std::nullopt;
      if (!parola) {
        fondamenta::Registro("appunti").avviso("appunti: il custode non ha fotografato gli appunti in tempo");
        congedaRiserva();
        return std::nullopt;
      }
      riserva_->custodia = *parola;
      if (parola->id == 0) {
        // It holds nothing and has ended.
        chiudiRiserva();
        riserva_.reset();
      }
      return *parola;
    });
  }

  void restituisciCustodia(std::uint64_t id) override {
    filo_->esegui([&] {
      attendiCustode();
      if (!riserva_ || riserva_->custodia.id != id || !riservaViva()) {
        fondamenta::Registro("appunti").errore("appunti: il custode degli appunti dell'utente non c'è più");
        return;
      }
      // Not ours (a program that holds our very text): the keeper takes them as of now.
      if (!posseduto_) {
        std::string presa(1, kPresa);
        presa.append(byteDi(ottieniTempo()));
        if (!diciAllaRiserva(presa)) return;
      }
      if (!diciAllaRiserva(std::string(1, kRestituiti))) return;
      fondamenta::Registro("appunti").debug("appunti: il custode rimette gli appunti dell'utente");
      chiudiRiserva();
      riserva_.reset();
      if (posseduto_) custodeAtteso_ = fondamenta::orologio().adesso() + kPresaCustode;
    });
  }

  std::int64_t scriviPromessa(const std::vector<std::string>& promessi, std::shared_ptr<FornitoreAppunti> fornitore,
                              const std::vector<TipoDati>& fissi) override {
    return filo_->esegui([&] {
      attendiCustode();
      Posseduto p;
      p.promessi = promessi;
      p.fornitore = std::move(fornitore);
      p.fissi = fissi;
      return prendi(std::move(p));
    });
  }

  std::optional<std::string> testo() override {
    auto l = leggi(0, kTesto, 10u << 20, fondamenta::orologio().adesso() + kFoto);
    if (l.esito != LetturaAppunti::Esito::letto) return std::nullopt;
    return std::move(l.dati);
  }

  std::string tipoTesto() const override { return kTesto; }
  std::string tipoHTML() const override { return kHTML; }
  // The hint clipboard managers on Linux read to leave an item out of their history.
  std::vector<TipoDati> marcatoriSistema() const override { return {{"x-kde-passwordManagerHint", "secret"}}; }

 private:
  // What the program owns: one item, some types given, some served on request.
  struct Posseduto {
    xcb_timestamp_t tempo = 0;
    std::vector<TipoDati> fissi;
    std::vector<std::string> promessi;
    std::shared_ptr<FornitoreAppunti> fornitore;

    bool ha(const std::string& t) const {
      return std::find(promessi.begin(), promessi.end(), t) != promessi.end() ||
             std::any_of(fissi.begin(), fissi.end(), [&](const TipoDati& d) { return d.tipo == t; });
    }
    std::vector<std::string> tipi() const {
      std::vector<std::string> r = promessi;
      for (const auto& d : fissi)
        if (std::find(r.begin(), r.end(), d.tipo) == r.end()) r.push_back(d.tipo);
      return r;
    }
    // The type actually held for a requested one: the one it repeats, or the
    // other name of UTF-8 text.
    std::optional<std::string> risolvi(const std::string& t) const {
      for (const auto& d : fissi)
        if (d.tipo == t && !d.di.empty()) return d.di;
      if (ha(t)) return t;
      if (t == kTestoMime && ha(kTesto)) return std::string(kTesto);
      if (t == kTesto && ha(kTestoMime)) return std::string(kTestoMime);
      return std::nullopt;
    }
    bool promesso(const std::string& t) const {
      return std::find(promessi.begin(), promessi.end(), t) != promessi.end();
    }
    const std::string* fisso(const std::string& t) const {
      for (const auto& d : fissi)
        if (d.tipo == t) return &d.dati;
      return nullptr;
    }
    // The data served for `richiesto`, held as `reale`: a name of Latin-1 text
    // for UTF-8 text gets it in Latin-1.
    std::string dati(const std::string& richiesto, const std::string& reale, const Richiedente* chi) const {
      std::string d = !promesso(reale) ? *fisso(reale)
                      : chi            ? fornitore->fornisci(reale, *chi)
                                       : fornitore->valore(reale);
      if (richiesto != reale && latino(richiesto) && !latino(reale)) return inLatino1(d);
      return d;
    }
  };

  // A keeper of ours waiting aside with the user's items it photographed: the
  // channel to it (-1 once it is gone), what it said it holds, and the count of
  // the clipboard it photographed.
  struct Riserva {
    int canale = -1;
    Custodia custodia;
    std::int64_t conteggio = 0;
  };

  // An INCR transfer to a requestor, one piece per deletion of its property.
  struct Invio {
    xcb_window_t richiedente;
    xcb_atom_t proprieta;
    xcb_atom_t tipo;
    std::string dati;
    std::size_t inviati = 0;
    Istante ultimo;
  };

  static bool meta(const std::string& n) {
    return n == "TARGETS" || n == "MULTIPLE" || n == "TIMESTAMP" || n == "SAVE_TARGETS" || n == "DELETE" ||
           n == "INSERT_SELECTION" || n == "INSERT_PROPERTY";
  }

  xcb_atom_t atomo(const std::string& nome) {
    if (auto i = atomi_.find(nome); i != atomi_.end()) return i->second;
    Risposta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(nome.size()), nome.data()), nullptr));
    if (!r) return XCB_NONE;
    atomi_[nome] = r->atom;
    nomi_[r->atom] = nome;
    return r->atom;
  }

  std::string nomeAtomo(xcb_atom_t a) {
    if (a == XCB_NONE) return {};
    if (auto i = nomi_.find(a); i != nomi_.end()) return i->second;
    Risposta<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr));
    if (!r) return {};
    std::string n(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
    nomi_[a] = n;
    atomi_[n] = a;
    return n;
  }

  // A round trip: events sent before it (owner changes among them) are handled first.
  xcb_window_t proprietarioAttuale() {
    Risposta<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    trattaPendenti();
    xcb_window_t w = r ? r->owner : XCB_NONE;
    // Without XFixes, a change of owner window is the only sign of a new owner.
    if (eventoXfixes_ == 0 && w != ultimoVisto_) ++conteggio_;
    ultimoVisto_ = w;
    if (w != finestra_ && posseduto_) perso();
    return w;
  }

  // A server time for our own requests, from a property change on our window.
  xcb_timestamp_t ottieniTempo() {
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, finestra_, tempo_, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c_);
    auto ev = attendiEvento(
        [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
          auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
          return p->window == finestra_ && p->atom == tempo_;
        },
        fondamenta::orologio().adesso() + kSilenzio);
    if (!ev) return XCB_CURRENT_TIME;
    return reinterpret_cast<xcb_property_notify_event_t*>(ev.get())->time;
  }

  // One X selection holds one item: the first data of each type wins.
  static Posseduto daElementi(const std::vector<std::vector<TipoDati>>& elementi) {
    Posseduto p;
    for (const auto& e : elementi)
      for (const auto& td : e)
        if (!p.ha(td.tipo)) p.fissi.push_back(td);
    return p;
  }

  std::int64_t scriviQui(const std::vector<std::vector<TipoDati>>& elementi) {
    Posseduto p = daElementi(elementi);
    if (elementi.empty()) {
      posseduto_.reset();
      xcb_set_selection_owner(c_, XCB_NONE, clipboard_, ottieniTempo());
      proprietarioAttuale();
      return conteggio_;
    }
    return prendi(std::move(p));
  }

  std::int64_t prendi(Posseduto p) {
    p.tempo = ottieniTempo();
    if (!possiedi(std::move(p))) {
      fondamenta::Registro("appunti").errore("appunti: il server X non ha dato la selezione CLIPBOARD");
    }
    return conteggio_;
  }

  bool possiedi(Posseduto p) {
    posseduto_ = std::move(p);
    // Told before the server sees it: killed right after, we leave the keeper
    // aside the time to take the clipboard back as of. It has photographed the
    // user's items already (custodisci waits for that): their owner loses them now.
    if (riserva_) {
      std::string presa(1, kPresa);
      presa.append(byteDi(posseduto_->tempo));
      diciAllaRiserva(presa);
    }
    xcb_set_selection_owner(c_, finestra_, clipboard_, posseduto_->tempo);
    return proprietarioAttuale() == finestra_;
  }

  // What the program still owns would go with it: a clipboard manager, when one
  // runs, is asked to keep it (the freedesktop SAVE_TARGETS convention); without
  // one, or when it declines, a keeper process of ours takes it over.
  void consegnaAllaFine() {
    attendiCustode();
    lasciaIlPronto();
    congedaRiserva();
    if (!posseduto_ || rotta_ || proprietarioAttuale() != finestra_) return;
    if (consegnaAlGestore()) return;
    affidaAlCustode();
    attendiCustode();
  }

  bool gestorePresente() {
    Risposta<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atomo("CLIPBOARD_MANAGER")), nullptr));
    return r && r->owner != XCB_NONE;
  }

  // Whether a clipboard manager took what we own; it is served meanwhile.
  bool consegnaAlGestore() {
    if (!gestorePresente()) return false;
    xcb_atom_t gestore = atomo("CLIPBOARD_MANAGER");
    // No list in the property: the manager keeps every type.
    xcb_delete_property(c_, finestra_, proprieta_);
    xcb_convert_selection(c_, finestra_, gestore, atomo("SAVE_TARGETS"), proprieta_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    auto ev = attendiEvento(
        [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
          auto* s = reinterpret_cast<xcb_selection_notify_event_t*>(e);
          return s->requestor == finestra_ && s->selection == gestore;
        },
        fondamenta::orologio().adesso() + kConsegna);
    return ev && reinterpret_cast<xcb_selection_notify_event_t*>(ev.get())->property != XCB_NONE;
  }

  // The keeper gets every type with its data on descriptor 3 and takes the
  // clipboard from us, as of the time we took it: somebody who took it since
  // keeps it. We serve it until then (see attendiCustode), so it is never empty.
  void affidaAlCustode() {
    if (custode_.empty()) return;
    Pacco p;
    p.tempo = posseduto_->tempo;
    for (const auto& t : posseduto_->tipi()) {
      if (posseduto_->promesso(t)) p.tipi.push_back({t, posseduto_->fornitore->valore(t), {}});
      else
        for (const auto& d : posseduto_->fissi)
          if (d.tipo == t) p.tipi.push_back(d);
    }
    auto canale = lanciaCustode();
    if (!canale) return;
    const bool raggiunto = invia(*canale, pacco(p));
    if (!raggiunto) fondamenta::Registro("appunti").errore("appunti: custode non raggiunto (errno {})", errno);
    ::close(*canale);
    if (raggiunto) custodeAtteso_ = fondamenta::orologio().adesso() + kPresaCustode;
  }

  // Starts a keeper that reads its packet on descriptor 3: the channel to it, or
  // nothing when it could not be started.
  std::optional<int> lanciaCustode() {
    fondamenta::Registro registro("appunti");
    int coppia[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, coppia) != 0) {
      registro.errore("appunti: custode non avviato (errno {})", errno);
      return std::nullopt;
    }
    LancioProcesso lancio;
    lancio.eseguibile = custode_.front();
    lancio.argomenti.assign(custode_.begin() + 1, custode_.end());
    for (const char* v : {"DISPLAY", "XAUTHORITY"})
      if (const char* x = std::getenv(v)) lancio.ambiente[v] = x;
    lancio.ereditati = {coppia[0]};
    lancio.staccato = true;
    try {
      ProcessoFiglio::lancia(std::move(lancio));
    } catch (const std::exception& e) {
      ::close(coppia[0]);
      ::close(coppia[1]);
      registro.errore("appunti: custode non avviato ({})", e.what());
      return std::nullopt;
    }
    ::close(coppia[0]);
    return coppia[1];
  }

  // A keeper to hand the user's items to: the one started ahead, waiting for its
  // packet, when it is still there, else a new one; another is started ahead for
  // the next time, so a paste never waits for a process to start: a moment
  // later, as a process starting beside the paste under way would slow it.
  std::optional<int> custodePronto() {
    std::optional<int> r;
    if (pronto_) {
      pollfd p{*pronto_, POLLIN, 0};
      // One that went left a channel with its end to read.
      if (::poll(&p, 1, 0) == 0) r = *pronto_;
      else ::close(*pronto_);
      pronto_.reset();
    }
    if (!r) r = lanciaCustode();
    if (!prossimo_)
      prossimo_ = filo_->ripeti(kProssimoCustode, [this] {
        filo_->annullaTimer(*prossimo_);
        prossimo_.reset();
        if (!pronto_ && !rotta_) pronto_ = lanciaCustode();
      });
    return r;
  }

  // The keeper waiting ahead ends with its channel, never having held anything.
  void lasciaIlPronto() {
    if (prossimo_) filo_->annullaTimer(*prossimo_);
    prossimo_.reset();
    if (pronto_) ::close(*pronto_);
    pronto_.reset();
  }

  // After its word the keeper aside never writes: a channel with something to
  // read has ended.
  bool riservaViva() const {
    if (riserva_->canale < 0) return false;
    pollfd p{riserva_->canale, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }

  // The keeper's word once it photographed the clipboard, waited for while the
  // clipboard is served (it may be reading from us): nothing when it ended first
  // or did not say it in time (to start, then to read a full keeper's worth).
  std::optional<Custodia> attendiFoto() {
    const auto scadenza = fondamenta::orologio().adesso() + kPresaCustode + kFoto + oltreIlPasso(kCustodiaMassima);
    std::string parola;
    const int canale = riserva_->canale;
    for (;;) {
      trattaPendenti();
      if (rotta_) return std::nullopt;
      const auto resto = std::chrono::ceil<std::chrono::milliseconds>(scadenza - fondamenta::orologio().adesso());
      if (resto.count() <= 0) return std::nullopt;
      pollfd attese[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {canale, POLLIN, 0}};
      const int r = ::poll(attese, 2, static_cast<int>(std::min<long long>(resto.count(), 60'000)));
      if (r < 0 && errno != EINTR) return std::nullopt;
      if (r <= 0 || attese[1].revents == 0) continue;
      char buf[kLunghezzaFoto];
      const auto n = ::read(canale, buf, kLunghezzaFoto - parola.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      parola.append(buf, static_cast<std::size_t>(n));
      if (parola.size() < kLunghezzaFoto) continue;
      if (parola[0] != kFotografato) return std::nullopt;
      std::uint64_t byte = 0;
      std::memcpy(&byte, parola.data() + 1, sizeof byte);
      const auto bit = static_cast<std::uint8_t>(parola[1 + sizeof byte]);
      Custodia c;
      c.id = (bit & kTiene) ? ++ultimaCustodia_ : 0;
      c.byte = static_cast<std::int64_t>(byte);
      c.completa = (bit & kCompleta) != 0;
      c.troppoGrande = (bit & kTroppo) != 0;
      return c;
    }
  }

  void chiudiRiserva() {
    auto& r = *riserva_;
    if (r.canale >= 0) ::close(r.canale);
    r.canale = -1;
  }

  // False when the keeper aside is gone (it is then forgotten).
  bool diciAllaRiserva(const std::string& messaggio) {
    if (invia(riserva_->canale, messaggio)) return true;
    chiudiRiserva();
    riserva_.reset();
    return false;
  }

  // Told to go, whether it has photographed the clipboard yet or not: it ends
  // without taking anything (one still photographing ends at its word).
  void congedaRiserva() {
    if (!riserva_) return;
    if (riserva_->canale >= 0) invia(riserva_->canale, std::string(1, kCongedo));
    chiudiRiserva();
    riserva_.reset();
  }

  // Somebody else took the clipboard: the user's items a keeper holds aside are
  // no longer the ones to put back.
  void perso() {
    posseduto_.reset();
    congedaRiserva();
  }

  // A keeper just started takes the clipboard from us in a moment: every operation
  // waits for that first, so nobody takes its arrival for a new owner's (the user
  // copying, the target of a Ctrl+C), and the program never takes the clipboard
  // again before it. Mostly it has come already.
  void attendiCustode() {
    if (!custodeAtteso_) return;
    const auto scadenza = *custodeAtteso_;
    custodeAtteso_.reset();
    if (!posseduto_ || rotta_) return;
    auto preso = attendiEvento(
        [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_SELECTION_CLEAR) return false;
          return reinterpret_cast<xcb_selection_clear_event_t*>(e)->selection == clipboard_;
        },
        scadenza);
    if (preso) tratta(preso.get());
    else fondamenta::Registro("appunti").avviso("appunti: il custode non ha preso gli appunti in tempo");
  }

  LetturaAppunti letturaPropria(const std::string& tipo, std::size_t massimo) {
    LetturaAppunti r;
    if (!posseduto_) return r;
    auto reale = posseduto_->risolvi(tipo);
    if (!reale) return r;
    std::string dati = posseduto_->dati(tipo, *reale, nullptr);
    if (dati.size() > massimo) return {LetturaAppunti::Esito::oltreTetto, {}};
    return {LetturaAppunti::Esito::letto, std::move(dati)};
  }

  // Events: waits for one the caller wants, handling every other meanwhile.
  Risposta<xcb_generic_event_t> attendiEvento(const std::function<bool(xcb_generic_event_t*)>& vuole,
                                              Istante scadenza) {
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        Risposta<xcb_generic_event_t> ev(e);
        if (vuole(e)) return ev;
        tratta(e);
      }
      if (xcb_connection_has_error(c_)) return nullptr;
      if (!filo_->attendiDescrittore(xcb_get_file_descriptor(c_), scadenza)) {
        // One last look: the event may have come with the deadline.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
          Risposta<xcb_generic_event_t> ev(e);
          if (vuole(e)) return ev;
          tratta(e);
        }
        return nullptr;
      }
    }
  }

  void trattaPendenti() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      Risposta<xcb_generic_event_t> ev(e);
      tratta(e);
    }
    if (xcb_connection_has_error(c_) && !rotta_) {
      rotta_ = true;
      fondamenta::Registro("appunti").errore("appunti: connessione al server X persa");
    }
    // Requestors that stopped taking pieces.
    auto ora = fondamenta::orologio().adesso();
    std::erase_if(invii_, [&](const Invio& i) { return ora - i.ultimo > kAbbandonoIncr; });
  }

  void tratta(xcb_generic_event_t* e) {
    std::uint8_t tipo = e->response_type & 0x7f;
    if (eventoXfixes_ && tipo == eventoXfixes_) {
      ++conteggio_;
      return;
    }
    switch (tipo) {
      case 0: {  // an error: a requestor that went away while we wrote to it
        auto* err = reinterpret_cast<xcb_generic_error_t*>(e);
        std::erase_if(invii_, [&](const Invio& i) { return i.richiedente == err->resource_id; });
        break;
      }
      case XCB_SELECTION_REQUEST: servi(reinterpret_cast<xcb_selection_request_event_t*>(e)); break;
      case XCB_SELECTION_CLEAR: {
        auto* s = reinterpret_cast<xcb_selection_clear_event_t*>(e);
        if (s->selection == clipboard_ && posseduto_ && s->time >= posseduto_->tempo) perso();
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (p->state == XCB_PROPERTY_DELETE) prossimoPezzo(p->window, p->atom);
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
        std::erase_if(invii_, [&](const Invio& i) { return i.richiedente == d->window; });
        break;
      }
      default: break;
    }
  }

  void servi(xcb_selection_request_event_t* ev) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = ev->time;
    n.requestor = ev->requestor;
    n.selection = ev->selection;
    n.target = ev->target;
    n.property = XCB_NONE;
    // Obsolete requestors leave the property out: the target names it.
    xcb_atom_t prop = ev->property != XCB_NONE ? ev->property : ev->target;
    bool nostra = ev->selection == clipboard_ && ev->owner == finestra_ && posseduto_ &&
                  (ev->time == XCB_CURRENT_TIME || ev->time >= posseduto_->tempo);
    if (nostra) {
      if (ev->target == targets_) {
        std::vector<xcb_atom_t> elenco{targets_, timestamp_};
        auto tipi = posseduto_->tipi();
        if (posseduto_->ha(kTesto) && !posseduto_->ha(kTestoMime)) tipi.push_back(kTestoMime);
        if (posseduto_->ha(kTestoMime) && !posseduto_->ha(kTesto)) tipi.push_back(kTesto);
        for (const auto& t : tipi)
          if (auto a = atomo(t); a != XCB_NONE) elenco.push_back(a);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, ev->requestor, prop, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(elenco.size()), elenco.data());
        n.property = prop;
      } else if (ev->target == timestamp_) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, ev->requestor, prop, XCB_ATOM_INTEGER, 32, 1,
                            &posseduto_->tempo);
        n.property = prop;
      } else if (const auto richiesto = nomeAtomo(ev->target); auto reale = posseduto_->risolvi(richiesto)) {
        // Held for the call: the provider may be replaced by a write meanwhile.
        const auto fornitore = posseduto_->fornitore;
        const Richiedente chi{ev->requestor, ev->requestor & ~maschera_};
        std::string dati = posseduto_->dati(richiesto, *reale, &chi);
        // TEXT is "the owner's choice" of encoding: the data say which.
        xcb_atom_t tipo = ev->target;
        if (minuscolo(richiesto) == "text" && !latino(*reale)) tipo = atomo(kTesto);
        if (dati.size() > sogliaIncr_) {
          std::uint32_t eventi = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(c_, ev->requestor, XCB_CW_EVENT_MASK, &eventi);
          auto dimensione = static_cast<std::uint32_t>(dati.size());
          xcb_change_property(c_, XCB_PROP_MODE_REPLACE, ev->requestor, prop, incr_, 32, 1, &dimensione);
          std::erase_if(invii_, [&](const Invio& i) { return i.richiedente == ev->requestor && i.proprieta == prop; });
          invii_.push_back(Invio{ev->requestor, prop, tipo, std::move(dati), 0, fondamenta::orologio().adesso()});
        } else {
          xcb_change_property(c_, XCB_PROP_MODE_REPLACE, ev->requestor, prop, tipo, 8,
                              static_cast<std::uint32_t>(dati.size()), dati.data());
        }
        n.property = prop;
      }
    }
    xcb_send_event(c_, 0, ev->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(c_);
  }

  void prossimoPezzo(xcb_window_t w, xcb_atom_t prop) {
    auto i = std::find_if(invii_.begin(), invii_.end(),
                          [&](const Invio& x) { return x.richiedente == w && x.proprieta == prop; });
    if (i == invii_.end()) return;
    std::size_t n = std::min(sogliaIncr_, i->dati.size() - i->inviati);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, prop, i->tipo, 8, static_cast<std::uint32_t>(n),
                        i->dati.data() + i->inviati);
    i->inviati += n;
    i->ultimo = fondamenta::orologio().adesso();
    // The empty piece after the last one ends the transfer.
    if (n == 0) {
      std::uint32_t nessuno = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &nessuno);
      invii_.erase(i);
    }
    xcb_flush(c_);
  }

  // Reads one target from another owner into our property, INCR included: each
  // piece within kSilenzio, the whole by `entro` (later by the pace of what came).
  LetturaAppunti leggiDaAltri(xcb_atom_t target, std::size_t massimo, std::optional<Istante> entro = std::nullopt) {
    using E = LetturaAppunti::Esito;
    if (target == XCB_NONE) return {};
    xcb_window_t proprietario = ultimoVisto_;
    if (muto_ && muto_->first == proprietario && muto_->second == conteggio_) return {E::nonRisponde, {}};
    const auto inizio = conteggio_;
    std::string dati;
    auto fine = [&] { return *entro + oltreIlPasso(dati.size()); };
    auto prossima = [&] {
      const auto silenzio = fondamenta::orologio().adesso() + kSilenzio;
      return entro ? std::min(silenzio, fine()) : silenzio;
    };
    auto nonRisponde = [&]() -> LetturaAppunti {
      // Only the same owner, still owning, is taken for mute; one that is only
      // slow is not.
      const bool tardi = entro && fondamenta::orologio().adesso() >= fine();
      if (conteggio_ == inizio && !tardi) muto_ = std::make_pair(proprietario, conteggio_);
      xcb_delete_property(c_, finestra_, proprieta_);
      xcb_flush(c_);
      return {E::nonRisponde, {}};
    };
    xcb_delete_property(c_, finestra_, proprieta_);
    xcb_convert_selection(c_, finestra_, clipboard_, target, proprieta_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    auto ev = attendiEvento(
        [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
          auto* s = reinterpret_cast<xcb_selection_notify_event_t*>(e);
          return s->requestor == finestra_ && s->selection == clipboard_;
        },
        prossima());
    if (!ev) return nonRisponde();
    auto* s = reinterpret_cast<xcb_selection_notify_event_t*>(ev.get());
    if (s->property == XCB_NONE) return {};

    Risposta<xcb_get_property_reply_t> testa(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, finestra_, proprieta_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!testa || testa->type == XCB_NONE) return {};
    if (testa->type != incr_) {
      if (testa->bytes_after > massimo) {
        xcb_delete_property(c_, finestra_, proprieta_);
        xcb_flush(c_);
        return {E::oltreTetto, {}};
      }
      Risposta<xcb_get_property_reply_t> r(xcb_get_property_reply(
          c_,
          xcb_get_property(c_, 1, finestra_, proprieta_, XCB_GET_PROPERTY_TYPE_ANY, 0, (testa->bytes_after + 3) / 4),
          nullptr));
      if (!r) return nonRisponde();
      auto* p = static_cast<const char*>(xcb_get_property_value(r.get()));
      return {E::letto, std::string(p, p + xcb_get_property_value_length(r.get()))};
    }

    // INCR: the announced size is a lower bound; every deletion asks for the next piece.
    Risposta<xcb_get_property_reply_t> annuncio(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, finestra_, proprieta_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    std::uint32_t annunciati = 0;
    if (annuncio && xcb_get_property_value_length(annuncio.get()) >= 4)
      std::memcpy(&annunciati, xcb_get_property_value(annuncio.get()), 4);
    xcb_flush(c_);
    if (annunciati > massimo) return {E::oltreTetto, {}};
    dati.reserve(annunciati);
    for (;;) {
      auto pezzo = attendiEvento(
          [&](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            return p->window == finestra_ && p->atom == proprieta_ && p->state == XCB_PROPERTY_NEW_VALUE;
          },
          prossima());
      if (!pezzo) return nonRisponde();
      Risposta<xcb_get_property_reply_t> r(xcb_get_property_reply(
          c_, xcb_get_property(c_, 1, finestra_, proprieta_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 28), nullptr));
      xcb_flush(c_);
      if (!r) return nonRisponde();
      int n = xcb_get_property_value_length(r.get());
      if (n == 0) return {E::letto, std::move(dati)};
      if (dati.size() + static_cast<std::size_t>(n) > massimo) return {E::oltreTetto, {}};
      auto* p = static_cast<const char*>(xcb_get_property_value(r.get()));
      dati.append(p, p + n);
    }
  }

  xcb_connection_t* c_;
  xcb_window_t radice_;
  xcb_window_t finestra_ = XCB_NONE;
  std::uint32_t maschera_ = 0;
  std::size_t sogliaIncr_ = kSogliaIncr;
  std::uint8_t eventoXfixes_ = 0;
  xcb_atom_t clipboard_ = XCB_NONE, targets_ = XCB_NONE, timestamp_ = XCB_NONE, incr_ = XCB_NONE, proprieta_ = XCB_NONE,
             tempo_ = XCB_NONE;
  std::map<std::string, xcb_atom_t> atomi_;
  std::map<xcb_atom_t, std::string> nomi_;
  std::int64_t conteggio_ = 0;
  xcb_window_t ultimoVisto_ = XCB_NONE;
  std::optional<std::pair<xcb_window_t, std::int64_t>> muto_;
  std::optional<Posseduto> posseduto_;
  std::vector<Invio> invii_;
  bool rotta_ = false;
  std::vector<std::string> custode_;
  std::optional<Istante> custodeAtteso_;
  std::optional<Riserva> riserva_;
  std::uint64_t ultimaCustodia_ = 0;
  std::optional<int> pronto_;  // the channel to a keeper started ahead
  std::optional<fondamenta::FiloConCiclo::Id> prossimo_;  // when the next one starts
  std::unique_ptr<fondamenta::FiloConCiclo> filo_;
};

}  // namespace

std::unique_ptr<Lavagna> creaLavagnaX11(std::vector<std::string> custode) {
  auto x = x11::connetti();
  if (!x)
    throw fondamenta::Errore(
        fondamenta::tr("Gli appunti richiedono una sessione X11: nessun display X raggiungibile."));
  return std::make_unique<LavagnaX11>(x->c, x->schermo, std::move(custode));
}

int custodisciAppuntiX11(int descrittore) {
  // Connected first: one started ahead is ready to read the clipboard the moment
  // its work comes.
  auto x = x11::connetti();
  if (!x) return 1;
  std::unique_ptr<LavagnaX11> lavagna;
  try {
    lavagna = std::make_unique<LavagnaX11>(x->c, x->schermo, std::vector<std::string>{});
  } catch (const std::exception&) {
    return 1;
  }
  auto ricevuto = riceviPacco(descrittore);
  if (!ricevuto) return 2;
  std::string parola;
  if (ricevuto->fotografa) {
    auto foto = fotografa(*lavagna, kCustodiaMassima, fondamenta::orologio().adesso() + kFoto);
    parola = parolaFoto(foto);
    if (foto.elementi.empty()) {
      invia(descrittore, parola);
      return 0;
    }
    // One X selection holds one item.
    ricevuto->tipi = std::move(foto.elementi.front());
  }
  if (ricevuto->tipi.empty()) return 0;
  // Named once it holds the items: one started ahead and still waiting for them
  // keeps nothing yet.
  ::prctl(PR_SET_NAME, kNomeCustode);
  if (ricevuto->programma != XCB_NONE) {
    auto tempo = lavagna->attendiIlRilascio(ricevuto->programma, descrittore, parola);
    if (!tempo) return 0;
    ricevuto->tempo = *tempo;
  }
  ::close(descrittore);
  if (lavagna->subentra(std::move(ricevuto->tipi), ricevuto->tempo)) lavagna->tieniFinchePosseduto();
  return 0;
}

}  // namespace piattaforma
