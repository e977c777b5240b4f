#include "Velanto/Avvio/VistaPrimoAvvio.hpp"

#include "Fondamenta/Localizzazione.hpp"
#include "Piattaforma/Permessi/Permessi.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {

VistaPrimoAvvio::VistaPrimoAvvio(Dipendenze d, QObject* genitore)
    : QObject(genitore), d_(std::move(d)), passi_({"numero", "titolo", "fatto", "spiegazione", "tipo", "riga", "errore"}) {
  passi_.sostituisci(righePassi());
  connect(this, &VistaPrimoAvvio::cambiata, this, [this] { passi_.sostituisci(righePassi()); });
  auto& p = d_.permessi;
  const auto avvisa = [this](const auto&) { emit cambiata(); };
  osservazioni_.push_back(p.microfono.osserva(avvisa));
  osservazioni_.push_back(p.accessibilita.osserva(avvisa));
  osservazioni_.push_back(p.rimedioMicrofono.osserva(avvisa));
  osservazioni_.push_back(p.rimedioTasto.osserva(avvisa));
  osservazioni_.push_back(p.avvisoAccessibilita.osserva(avvisa));
}

bool VistaPrimoAvvio::microfonoConcesso() const {
  return d_.permessi.microfono.valore() == piattaforma::Permessi::Stato::concesso;
}
bool VistaPrimoAvvio::tastoConcesso() const { return d_.permessi.accessibilita.valore(); }
QString VistaPrimoAvvio::rimedioMicrofono() const {
  return QString::fromStdString(d_.permessi.rimedioMicrofono.valore());
}
QString VistaPrimoAvvio::rimedioTasto() const { return QString::fromStdString(d_.permessi.rimedioTasto.valore()); }
QString VistaPrimoAvvio::avvisoAccessibilita() const {
  return QString::fromStdString(d_.permessi.avvisoAccessibilita.valore());
}

// Names only what is missing.
QString VistaPrimoAvvio::avviso() const {
  const bool microfono = microfonoConcesso(), tasto = tastoConcesso();
  if (microfono && tasto) return {};
  if (tasto) return QString::fromStdString(fondamenta::tr("Senza Microfono Velanto non può dettare."));
  if (microfono) return QString::fromStdString(fondamenta::tr("Senza Accessibilità Velanto non può dettare."));
  return QString::fromStdString(fondamenta::tr("Senza Microfono e Accessibilità Velanto non può dettare."));
}

QString VistaPrimoAvvio::spiegazioneModi() const {
  const auto tasti = d_.impostazioni.etichetteTasti();
  return QString::fromStdString(
             fondamenta::tr("Poi, mentre detti: %1 scrive un prompt per un'AI, %2 scrive i segni che detti («virgola», "
                            "«punto»); i tasti si cambiano nelle Impostazioni. Su un testo selezionato di' «trasformalo "
                            "in un prompt»."))
      .arg(QString::fromStdString(tasti[1]), QString::fromStdString(tasti[2]));
}

std::vector<ElencoRighe::Riga> VistaPrimoAvvio::righePassi() const {
  std::vector<ElencoRighe::Riga> r;
  const auto riga = [&r](const std::string& titolo, bool fatto, const std::string& spiegazione, const char* tipo,
                         const std::string& testo = {}, const std::string& errore = {}) {
    r.push_back({QString::fromLatin1(tipo),
                 {static_cast<int>(r.size()) + 1, QString::fromStdString(titolo), fatto,
                  QString::fromStdString(spiegazione), QString::fromLatin1(tipo), QString::fromStdString(testo),
                  QString::fromStdString(errore)}});
  };
  riga(fondamenta::tr("Microfono"), microfonoConcesso(),
       fondamenta::tr("Per ascoltarti, solo mentre tieni premuto il tasto."), "microfono");
  riga(fondamenta::tr("Accessibilità"), tastoConcesso(),
       fondamenta::tr("Per sentire il tasto della dettatura e incollare il testo nell'app che hai davanti: serve "
                      "una sessione X11 (o XWayland) con XTest e XInput2."),
       "tasto");
  if (auto v = d_.voce ? d_.voce() : std::nullopt)
    riga(fondamenta::tr("Voce"), v->pronta,
         fondamenta::tr("La voce si trascrive su questo computer: il suo servizio si installa una volta sola."), "voce",
         v->lingue.empty() ? v->riga : v->riga + "\n" + v->lingue + ".",
         v->errore.empty() ? std::string() : fondamenta::tr("Non è riuscita: ") + v->errore);
  riga(fondamenta::tr("Formattazione"), d_.formattazionePronta && d_.formattazionePronta(),
       fondamenta::tr("Una chiave di Gemini (e, come riserva, di Groq): il testo (mai l'audio) riceve "
                      "punteggiatura, a capo ed elenchi. Senza chiavi Velanto usa solo le sue regole."),
       "formattazione");
  return r;
}

void VistaPrimoAvvio::ricontrolla() {
  if (d_.verifica) {
    d_.verifica();
  } else {
    d_.permessi.aggiorna();
  }
}

void VistaPrimoAvvio::concludi() {
  const bool giaFatto = d_.impostazioni.vero("primoAvvioFatto");
  d_.impostazioni.assegna("primoAvvioFatto", true);
  if (d_.chiudi) d_.chiudi();
  const auto tasto = nucleo::etichetta(d_.impostazioni.tasto());
  const bool tourVisto = d_.impostazioni.difetti().valore(kTourVisto);
  if (!giaFatto && !tourVisto && d_.avviaTour) d_.avviaTour(tasto);
}

}  // namespace velanto
