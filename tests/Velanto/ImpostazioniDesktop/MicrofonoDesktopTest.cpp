// The settings window's microphone picker in the application's own composition,
// on the harness's X display, over two microphones: its separator is never a
// choice, by a click or by the keys.
#include "Velanto/SeparatoreProva.hpp"
#include "tests/Velanto/ImpostazioniDesktop/SchedeApp.hpp"

namespace {

struct Microfono : prova_schede::SchedeApp {
  Microfono() {
    audio->elenco = {prova_audio::sorgente(1, "interno", piattaforma::trasporto::integrato, 48000),
                     prova_audio::sorgente(2, "usb", piattaforma::trasporto::usb, 44100)};
    audio->predefinito = 2;
  }
};

TEST_F(Microfono, TheSeparatorIsNeverChosen) {
  scheda("generale");
  prova_separatore::nessunSeparatoreScelto(w, trova(w, "generale.microfono.casella"), stato->impostazioni(),
                                           [this] { amb.eseguiFinoAQuiete(); });
}

}  // namespace
