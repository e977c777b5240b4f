#pragma once
// Delivers a finished text into the focused application: the user's clipboard is
// photographed, the text is offered on the clipboard as a promise, once the user's
// modifier keys are up the paste shortcut is sent, the target's read of the
// promise gives the receipt, and shortly after the read the user's clipboard comes
// back unless the user has put something else there meanwhile. Whatever touches
// the clipboard runs on its own thread (Lavagna::esecutore), awaited: another
// program's clipboard, silent or slow, never holds the main one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Cervello/Contesto/TestoRicco.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Incolla/IstantaneaAppunti.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"

namespace piattaforma {
class TastieraSintetica;
class Finestre;
}  // namespace piattaforma

namespace nucleo {

class Promessa;

enum class RicevutaIncolla { incollato, nonLetto, incerto };
std::string_view nome(RicevutaIncolla);
std::optional<RicevutaIncolla> ricevutaIncollaDa(std::string_view grezzo);

struct EsitoInserimento {
  // rifiutato: the target, one of the program's own fields, read it and did not
  // take it (it was beyond what the field takes). tastiOccupati: another
  // program holds every paste shortcut (a hotkey tool's grab): none was sent.
  enum class Motivo { senzaAccessibilita, nessunaLettura, rifiutato, tastiOccupati };

  RicevutaIncolla esito = RicevutaIncolla::nonLetto;
  std::optional<Motivo> motivo;
  std::optional<std::uint16_t> codiceTasto;
  double attesaTasti = 0;
  std::optional<double> primaLettura;
  double tempoIstantanea = 0;
  double totale = 0;
  bool ripristinoPrevisto = false;

  bool nonLetto() const { return esito == RicevutaIncolla::nonLetto; }
  bool operator==(const EsitoInserimento&) const = default;
};
std::string_view nome(EsitoInserimento::Motivo);
std::optional<EsitoInserimento::Motivo> motivoDa(std::string_view grezzo);

// The time parameters of a paste.
struct TempiIncolla {
  fondamenta::Durata attesaMassimaTasti = std::chrono::seconds(1);
  fondamenta::Durata pausaDopoRilascio = std::chrono::milliseconds(20);
  // A target busy when the shortcut comes (a heavy page, an editor at work)
  // reads seconds later: its read is awaited this long, and its late reads get
  // the paste until then even once the user's clipboard is back for everyone else.
  fondamenta::Durata attesaLettura = std::chrono::seconds(3);
  fondamenta::Durata ripristinoDopo = std::chrono::milliseconds(600);
  fondamenta::Durata quieteDopoLettura = std::chrono::milliseconds(150);
  fondamenta::Durata passo = std::chrono::milliseconds(10);
  bool operator==(const TempiIncolla&) const = default;
};

class Incolla : public std::enable_shared_from_this<Incolla> {
 public:
  using Tempi = TempiIncolla;

  // The paste shortcut as sent: the key code of V, and the X client of the window
  // it went to when known (only that client's reads are the target's).
  struct Pressione {
    std::uint16_t codiceTasto = 0;
    std::optional<std::uint32_t> cliente;
  };

  // `premiIncolla`: sends the paste shortcut; nothing when nothing was sent.
  Incolla(std::shared_ptr<piattaforma::Lavagna> appunti, Tempi tempi, std::function<bool()> tastiTenuti,
          std::function<std::optional<Pressione>()> premiIncolla, std::function<void()> premiInvio = {});

  // Over the X display: XTest for the keys, the frontmost window for the target
  // and for the paste chord (Control+Shift+V in terminals). With `primaria`
  // (the primary selection), a terminal whose key pastes that selection
  // unless told otherwise (xterm's kind) gets the paste by Shift+Insert on
  // both selections, so whichever that key pastes has it, and both come back.
  static std::shared_ptr<Incolla> perX11(std::shared_ptr<piattaforma::Lavagna> appunti,
                                         std::shared_ptr<piattaforma::TastieraSintetica> tastiera,
                                         std::shared_ptr<piattaforma::Finestre> finestre, Tempi tempi = {},
                                         std::shared_ptr<piattaforma::Lavagna> primaria = nullptr);

  // One paste at a time, in call order; never throws. Works on the main executor.
  fondamenta::Compito<EsitoInserimento> incolla(cervello::DaIncollare contenuto);
  fondamenta::Compito<EsitoInserimento> incolla(std::string testo);
  // Main executor: ends the current operation now, restoring the clipboard when
  // due (on the clipboard's thread, ahead of anything asked of it later).
  void chiudiOperazione();
  // Main executor: has the clipboard photographed ahead of the next paste and kept
  // safe from then on (Appunti::istantaneaCustodita), on the clipboard's thread;
  // the paste awaits it. Nothing where the clipboard's count would miss a copy.
  void prepara();
  // Waits for the last paste and its pending restore; whether the clipboard was put back.
  fondamenta::Compito<bool> attendiRipristino();
  // Return, for a content that asks to be sent.
  void premiInvio();

  const Tempi& tempi() const { return tempi_; }
  // Called on the main executor after a paste whose user's clipboard (or
  // primary selection) was larger than what kept it holds (`tetto` bytes): part
  // or all of it will not come back. Also later, when a keeper that read a
  // slow owner on says so at its end.
  void quandoAppuntiTroppoGrandi(std::function<void(std::size_t tetto)> f) {
    troppoGrandi_ = std::move(f);
    seguiCustodie();
  }
  // The same when its owner did not give all of it (silent, or gone mid-transfer).
  void quandoAppuntiNonDati(std::function<void()> f) {
    nonDati_ = std::move(f);
    seguiCustodie();
  }
  // Called on the main executor when no paste shortcut could be sent because
  // another program holds each of them (the text stays on the clipboard).
  void quandoTastiOccupati(std::function<void()> f) { tastiOccupati_ = std::move(f); }

 private:
  struct Operazione;
  struct Preparata {
    IstantaneaAppunti istantanea;
    std::int64_t conteggio;
  };
  // What of a copy a keeper took could not be kept: said by the paste that
  // needs it (a dictation cancelled wrote nothing over the user's copy).
  struct Perdita {
    std::uint64_t custodia;  // 0: none took it
    bool troppoGrande;
    std::size_t tetto;
  };

  fondamenta::Compito<EsitoInserimento> sequenza(cervello::DaIncollare contenuto);
  // On the clipboard's thread: the user's copy kept safe (the photograph taken
  // ahead when it still holds), then the promise written over it; the time
  // the first part took.
  static fondamenta::Compito<double> scriviSu(std::shared_ptr<Operazione> op, std::shared_ptr<Operazione> precedente,
                                              std::optional<Preparata> preparata, fondamenta::Istante t0);
  // The last paste's operation on `lavagna`, when it had one.
  std::shared_ptr<Operazione> precedenteSu(const std::shared_ptr<piattaforma::Lavagna>& lavagna) const;
  // On the clipboard's thread, after what was asked of it before.
  void sugliAppunti(const std::shared_ptr<Operazione>& op, void (*lavoro)(piattaforma::Lavagna&, Operazione&));
  void chiudiERiscrivi(const std::shared_ptr<Operazione>& op);
  // Puts the user's clipboard back once, on the clipboard's thread: at the
  // paste's own time, or sooner, when the user's own paste key waits for it.
  // Whether it was this call's to do.
  static bool ripristinaOra(piattaforma::Lavagna& appunti, Operazione& o);
  // The text left on the clipboard as a plain item, the restore given up.
  static void riscrivi(piattaforma::Lavagna& appunti, Operazione& o);
  // `lavoro` on the thread of `o`'s clipboard, waited for.
  static void suLaSua(Operazione& o, const std::function<void()>& lavoro);
  // `subito`: now, whether or not a key of the user's waits for the target's read.
  void ripristinaQuandoNostro(const std::shared_ptr<Operazione>& op, bool subito);
  void seguiCustodie();
  void custodiaPersa(std::uint64_t custodia, bool troppoGrande);

  Tempi tempi_;
  std::shared_ptr<piattaforma::Lavagna> appunti_;
  std::function<bool()> tastiTenuti_;
  std::function<std::optional<Pressione>()> premiIncolla_;
  // Until when the user's paste keys are held from the shortcut on (set before each).
  fondamenta::Istante finoTasti_{};
  std::function<void()> premiInvio_;
  // The primary selection, and whether the target in front pastes only from it
  // (asked at each paste's start; the shortcut follows the answer).
  std::shared_ptr<piattaforma::Lavagna> primaria_;
  std::function<bool()> soloPrimaria_;
  bool viaPrimaria_ = false;
  std::function<void(std::size_t)> troppoGrandi_;
  std::function<void()> nonDati_;
  std::function<void()> tastiOccupati_;
  // The last shortcut was not sent: another program holds every road.
  bool occupati_ = false;
  bool custodieSeguite_ = false;
  // The keepers' copies whose missing part the user was told of.
  std::set<std::uint64_t> custodieDette_;
  std::optional<Perdita> persa_;
  fondamenta::Maniglia<EsitoInserimento> ultima_;
  std::shared_ptr<Operazione> inCorso_;
  fondamenta::Maniglia<std::optional<Preparata>> preparata_;
};

}  // namespace nucleo
