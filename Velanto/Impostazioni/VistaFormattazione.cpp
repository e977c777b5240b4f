/*
 * Shows which providers can format text and lets the user choose the main and the fallback one.
 * aggiorna fills conChiave_ from the keychain's queue, and the pickers are computed from that list
 * and the settings on each read. Until the first answer the list is empty and the pickers stay
 * hidden. A choice is only written to the settings, whose change notice comes back through the
 * constructor's subscription and refreshes the page.
 */
#include "Velanto/Impostazioni/VistaFormattazione.hpp"

#include <QVariantMap>

#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"
#include "Nucleo/Prompt/ClaudeCodeComando.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Piattaforma/Portachiavi/CodaPortachiavi.hpp"
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"
#include "Velanto/Impostazioni/TastiModoGrezzi.hpp"

namespace velanto {

namespace {

QVariantMap riga(nucleo::Chiavi::Servizio s) {
  return {{"valore", QString::fromUtf8(nucleo::Chiavi::nome(s))},
          {"nome", QString::fromStdString(ChiaviFornitori::nomeFornitore(s))}};
}

// No provider becomes an empty string, which matches no row of the pickers.
QString raw(std::optional<nucleo::Chiavi::Servizio> s) {
  return s ? QString::fromUtf8(nucleo::Chiavi::nome(*s)) : QString();
}

// Reads a property's default from the settings' descriptions. It suits text properties only, and a
// name that is not found gives an empty string.
std::string predefinito(std::string_view proprieta) {
  for (const auto& d : Impostazioni::descrizioni())
    if (d.proprieta == proprieta) return d.predefinito.get<std::string>();
  return {};
}

}  // namespace

VistaFormattazione::VistaFormattazione(Impostazioni& impostazioni, Collaboratori c, QObject* genitore)
    : QObject(genitore), impostazioni_(impostazioni), c_(std::move(c)) {
  if (!c_.chiavePresente) c_.chiavePresente = ChiaviFornitori::chiavePresente;
  cambi_ = impostazioni_.cambiato.collega([this](const std::string& n) {
    // The two key settings are listed because testoPrompt names the prompt's key combination.
    if (n == "principale" || n == "riserva" || n == "usaAIVelanto" || n == "tasto" || n == "tastoPrompt")
      emit cambiata();
  });
}

void VistaFormattazione::aggiorna() {
  using Elenco = std::vector<nucleo::Chiavi::Servizio>;
  std::weak_ptr<VistaFormattazione*> d = io_;
  // Numbers this query. If a second one starts before the first answers, letture_ is 2 when answer
  // 1 returns, so that answer is dropped whatever order they finish in.
  const auto mia = ++letture_;
  lettura_ = fondamenta::avvia(
      fondamenta::principale(),
      [d, mia, presente = c_.chiavePresente]() -> fondamenta::Compito<> {
        auto lettura = piattaforma::sulPortachiavi<Elenco>([presente] {
          Elenco r;
          // The list follows the order of nucleo::Chiavi::tutti, so rows keep their places when
          // keys come and go.
          for (auto s : nucleo::Chiavi::tutti)
            if (presente(s)) r.push_back(s);
          return r;
        });
        auto elenco = co_await std::move(lettura);
        auto io = d.lock();
        // The editor must be locked first, because the counter to compare with lives inside it.
        if (!io || (*io)->letture_ != mia) co_return;
        (*io)->conChiave_ = std::move(elenco);
        emit (*io)->cambiata();
      },
      "formattazione.chiavi");
}

QVariantList VistaFormattazione::conChiave() const {
  QVariantList l;
  for (auto s : conChiave_) l.push_back(riga(s));
  return l;
}

// Leaves out the effective main provider, so it is not offered as its own fallback: with keys for
// Gemini and Groq and Gemini as main, only Groq remains. With no main provider every row is
// offered.
QVariantList VistaFormattazione::candidatiRiserva() const {
  const auto p = impostazioni_.fornitoriEffettivi(conChiave_).first;
  QVariantList l;
  for (auto s : conChiave_)
    if (!p || s != *p) l.push_back(riga(s));
  return l;
}

// The pickers show the effective pair for the keys found, which can differ from what the settings
// store.
QString VistaFormattazione::principale() const { return raw(impostazioni_.fornitoriEffettivi(conChiave_).first); }
QString VistaFormattazione::riserva() const { return raw(impostazioni_.fornitoriEffettivi(conChiave_).second); }

bool VistaFormattazione::notaAccesso() const {
  // A missing collegato callback counts as signed out. With usaAIVelanto on, this note and the
  // next exclude each other; with it off, neither shows.
  return impostazioni_.vero("usaAIVelanto") && !(c_.collegato && c_.collegato());
}

bool VistaFormattazione::notaPrincipaleRiserva() const {
  return impostazioni_.vero("usaAIVelanto") && c_.collegato && c_.collegato();
}

QString VistaFormattazione::chiTrascrive() const { return QString::fromStdString(nucleo::chiTrascrive(c_.voce)); }

QString VistaFormattazione::testoModelli() const {
  // The model names come from the settings' defaults, so the sentence follows a changed default
  // but ignores the user's own choice.
  return QString::fromStdString(
      fondamenta::tr(
          "Gemini e Groq usano i modelli misurati da Velanto. Per Claude e ChatGPT di serie i più rapidi (") +
      predefinito("modelloAnthropic") + ", " + predefinito("modelloOpenAI") +
      fondamenta::tr("): uno più grande può non stare nei 2,5 s."));
}

QString VistaFormattazione::testoPrompt() const {
  // Entry 1 is the prompt's combination, the same index VistaGenerale::combinazione uses for
  // tastoPrompt.
  const auto combinazione = impostazioni_.etichetteTasti()[1];
  return QString::fromStdString(
      fondamenta::tr("Per ") + combinazione +
      fondamenta::tr(
          " e i comandi a voce. «Più veloce», di serie, usa il modello della formattazione (1–2 s); «Più curato» un "
          "modello più grande, che ci mette qualche secondo (3–6 s) e con alcune chiavi fa pochi prompt al giorno: "
          "finiti quelli, Velanto passa da solo al veloce."));
}

QString VistaFormattazione::testoClaudeCode() const {
  return QString::fromStdString(
      fondamenta::tr("Serve l'estensione Claude Code di VS Code: il pulsante apre la sua finestra per installare il "
                     "plugin di Velanto. Nel pannello di Claude Code Velanto incolla «") +
      std::string(nucleo::ClaudeCode::comandoSkill) +
      fondamenta::tr(" …» e premi Invio: il prompt lo scrive Claude Code col tuo abbonamento. Dove il pannello non si "
                     "riconosce con certezza, lo scrive la tua chiave AI."));
}

void VistaFormattazione::aggiungiAClaudeCode() { piattaforma::Apertura::apri(nucleo::ClaudeCode::indirizzoPlugin()); }

void VistaFormattazione::scegliPrincipale(const QString& servizio) {
  // Stores the raw service name, the one each row carries as "valore", not the display name.
  impostazioni_.assegna("principale", servizio.toStdString());
}
void VistaFormattazione::scegliRiserva(const QString& servizio) {
  impostazioni_.assegna("riserva", servizio.toStdString());
}

}  // namespace velanto
