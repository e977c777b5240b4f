/*
 * Probes the sound server, the X11 display and the accessibility bus, and turns each outcome into
 * an observable state plus a localized text. aggiorna drives it: it calls the three functions held
 * in sonde_, reduces their results to simpler states, and hands the same results to the testo
 * functions for the messages. With the real probes, the display is opened anew at each reading,
 * while the sound server's connection object is kept between readings.
 */
#include "Piattaforma/Permessi/Permessi.hpp"

#include <gio/gio.h>
#include <pulse/pulseaudio.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <memory>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Audio/ConnessionePulse.hpp"

namespace piattaforma {

using fondamenta::tr;

namespace {

const fondamenta::Registro& registroPermessi() {
  static const fondamenta::Registro r("permessi");
  return r;
}

Permessi::Microfono permessiLeggiMicrofono(pulse::Connessione& c) {
  if (!c.valida()) return Permessi::Microfono::nessunServer;
  pulse::Connessione::Blocco b(c);
  if (c.pronto() != 0) return Permessi::Microfono::nessunServer;
  struct Conta {
    pulse::Connessione* c;
    int microfoni = 0;
    int monitor = 0;
    bool finito = false;
    // PulseAudio calls this once per source, then once more with a non-zero eol, when i carries no
    // source.
    static void cb(pa_context*, const pa_source_info* i, int eol, void* u) {
      auto* s = static_cast<Conta*>(u);
      if (eol) {
        s->finito = true;
        s->c->segnala();
        return;
      }
      // monitor_of_sink is PA_INVALID_INDEX for a real input, while a monitor carries its sink's
      // index. One microphone and two monitors give microfoni 1 and monitor 2, hence pronto.
      if (i) ++(i->monitor_of_sink == PA_INVALID_INDEX ? s->microfoni : s->monitor);
    }
  } conta{&c};
  c.attendi(pa_context_get_source_info_list(c.contesto(), &Conta::cb, &conta));
  // Without the closing call the counts may be partial, so a count of zero would prove nothing.
  if (!conta.finito) return Permessi::Microfono::nessunServer;
  if (conta.microfoni > 0) return Permessi::Microfono::pronto;
  return conta.monitor > 0 ? Permessi::Microfono::soloMonitor : Permessi::Microfono::nessunaSorgente;
}

Permessi::Display permessiLeggiDisplay() {
  int schermo = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &schermo);
  // xcb_connect returns an object even when connecting fails, so the error check decides, and the
  // failed connection must still be disconnected to free it.
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return Permessi::Display::nessunDisplay;
  }
  auto r = Permessi::Display::pronto;
  // These records belong to xcb's cache for the connection and must not be freed, unlike the
  // version reply below.
  const auto* xt = xcb_get_extension_data(c, &xcb_test_id);
  const auto* xi = xcb_get_extension_data(c, &xcb_input_id);
  // XTest is checked first, so a display lacking both extensions reports mancaXTest.
  if (!xt || !xt->present) {
    r = Permessi::Display::mancaXTest;
  } else if (!xi || !xi->present) {
    r = Permessi::Display::mancaXInput2;
  } else {
    // The extension may be present yet speak only version 1, so the version is negotiated: no
    // reply, or a major below 2, counts as missing.
    auto* v = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr);
    if (!v || v->major_version < 2) r = Permessi::Display::mancaXInput2;
    free(v);
  }
  xcb_disconnect(c);
  return r;
}

bool permessiLeggiBusAccessibilita() {
  GError* e = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!bus) {
    g_clear_error(&e);
    return false;
  }
  // Only the arrival of a reply of type (s) within 1000 ms matters; the address in it is dropped.
  // NO_AUTO_START keeps the probe from launching the very service it looks for.
  GVariant* r = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                            nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000,
                                            nullptr, &e);
  const bool presente = r != nullptr;
  if (r) g_variant_unref(r);
  g_clear_error(&e);
  g_object_unref(bus);
  return presente;
}

}  // namespace

Permessi::Sonde Permessi::sondeReali(std::optional<std::string> serverAudio) {
  // std::function needs a copyable callable, so the lambda shares the connection, which lives as
  // long as the last copy of the probe.
  auto pulse = std::make_shared<pulse::Connessione>(std::move(serverAudio), "Velanto", "velanto.permessi");
  return {[pulse] { return permessiLeggiMicrofono(*pulse); }, &permessiLeggiDisplay, &permessiLeggiBusAccessibilita};
}

Permessi::Permessi(Sonde sonde) : sonde_(std::move(sonde)) { aggiorna(); }

void Permessi::aggiorna() {
  // An empty probe reads as the missing resource instead of throwing std::bad_function_call.
  const auto m = sonde_.microfono ? sonde_.microfono() : Microfono::nessunServer;
  const auto d = sonde_.display ? sonde_.display() : Display::nessunDisplay;
  const bool bus = sonde_.busAccessibilita && sonde_.busAccessibilita();
  // Both results are stored before being tested: calling imposta inside the || below would skip
  // the second update whenever the first returned true.
  const bool cambiatoMicrofono = microfono.imposta(m == Microfono::pronto ? Stato::concesso : Stato::negato);
  const bool cambiatoTasto = accessibilita.imposta(d == Display::pronto);
  if (cambiatoMicrofono || cambiatoTasto)
    registroPermessi().info("microfono {}, tasto e incolla {}", static_cast<int>(m), static_cast<int>(d));
  busAccessibilita.imposta(bus);
  rimedioMicrofono.imposta(testoMicrofono(m));
  rimedioTasto.imposta(testoDisplay(d));
  avvisoAccessibilita.imposta(testoBusAccessibilita(bus));
}

std::string Permessi::testoMicrofono(Microfono m) {
  switch (m) {
    case Microfono::pronto:
      return {};
    case Microfono::nessunServer:
      return tr("Il server audio non è raggiungibile: avvialo con «systemctl --user start pulseaudio» "
                "(o «pipewire-pulse») e riprova.");
    case Microfono::nessunaSorgente:
      return tr("Il server audio non vede nessun microfono: collegane uno e controlla che compaia in "
                "«pactl list short sources».");
    case Microfono::soloMonitor:
      return tr("Il server audio ha solo i monitor delle uscite, cioè il suono del computer, e nessun microfono: "
                "per dettare serve un microfono. Collegane uno: in «pactl list short sources» comparirà con un "
                "nome che non finisce in «.monitor».");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

std::string Permessi::testoDisplay(Display d) {
  switch (d) {
    case Display::pronto:
      return {};
    case Display::nessunDisplay:
      return tr("Non trovo un display X11: Velanto sente il tasto e incolla solo in una sessione X11 "
                "(o con XWayland). Scegli «Xorg» alla schermata di accesso.");
    case Display::mancaXTest:
      return tr("Il display X11 non offre l'estensione XTest: senza non posso incollare il testo.");
    case Display::mancaXInput2:
      return tr("Il display X11 non offre XInput2: senza non sento il tasto di dettatura.");
  }
  return {};
}

std::string Permessi::testoBusAccessibilita(bool presente) {
  if (presente) return {};
  return tr("Il bus di accessibilità (AT-SPI) è spento: detti e incolli lo stesso, ma non leggo il testo intorno "
            "al cursore. Per accenderlo: «gsettings set org.gnome.desktop.interface toolkit-accessibility true», "
            "poi riaccedi.");
}

}  // namespace piattaforma
