/*
 * Builds the general tab's menus and explanatory texts from the current settings, so a getter has
 * no cached text to go stale. Change notices from the settings and from the language source are
 * filtered by name and passed on as cambiata. The installation kind and the language source are
 * handed in after construction through impostaAggiornamenti and collegaLingue; without a source,
 * lingue() supplies a neutral answer. A voice model chosen by the user is checked before it is
 * stored, and a refusal is kept as text for the page.
 */
#include "Velanto/Impostazioni/VistaGenerale.hpp"

#include <QVariantMap>

#include <filesystem>

#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"
#include "Velanto/Impostazioni/TastiModoGrezzi.hpp"
#include "Velanto/Ponte/Testo.hpp"

namespace velanto {


VistaGenerale::VistaGenerale(Impostazioni& impostazioni, AvvioAllAccesso& avvio, nucleo::VoceDelMac voce,
                             QObject* genitore)
    : QObject(genitore), impostazioni_(impostazioni), avvio_(avvio), voce_(voce) {
  cambi_ = impostazioni_.cambiato.collega([this](const std::string& n) {
    // A setting that changes a text or menu here must be in this list, or the page keeps showing
    // the old value.
    if (n == "tasto" || n == "tastoPrompt" || n == "tastoPunteggiatura" || n == "uidMicrofono" ||
        n == "linguaDettatura" || n == "modelloVoce")
      emit cambiata();
  });
}

QVariantList VistaGenerale::tasti() const {
  QVariantList l;
  for (auto s : {nucleo::SceltaTasto::fn, nucleo::SceltaTasto::comandoDestro, nucleo::SceltaTasto::controlloOpzione})
    l.push_back(QVariantMap{{"valore", q(std::string(nucleo::nome(s)))}, {"testo", q(nucleo::descrizione(s))}});
  return l;
}

QVariantList VistaGenerale::scelte(const char* altro) const {
  // `altro` names the other mode's property, and its key is left out so that both modes cannot be
  // given the same one. With punctuation on "shift", the prompt's menu does not offer "shift".
  const auto occupato = impostazioni_.valore(altro).get<std::string>();
  QVariantList l;
  for (const auto& t : tastiModoAmmessi(impostazioni_.tasto()))
    if (t != occupato)
      l.push_back(QVariantMap{
          {"valore", q(t)}, {"testo", q(etichettaTastoModo(t))}, {"modificatore", tastoModoModificatore(t)}});
  return l;
}

QString VistaGenerale::combinazione(const char* proprieta) const {
  // The property name selects the label: tastoPrompt takes entry 1, anything else entry 2, the
  // punctuation key's.
  return q(impostazioni_.etichetteTasti()[std::string_view(proprieta) == "tastoPrompt" ? 1 : 2]);
}

QString VistaGenerale::testoTieni() const {
  return q(fondamenta::tr("Tieni ") + etichettaTasto(impostazioni_.tasto()) +
           fondamenta::tr(
               " e aggiungi il tasto in più, anche a metà frase: Ctrl, ⇧ e Alt si tengono, una lettera basta toccarla e "
               "non si scrive. Col Prompt quello che detti diventa un prompt fatto bene, nella forma dell'AI in cui "
               "incolli; con la Punteggiatura a voce «virgola», «punto», «due punti, vai a capo» diventano segni."));
}

// The mode keys that are letters, prompt first. With "P" for the prompt and "shift" for
// punctuation the result is just "P"; with two modifiers it is empty.
std::vector<std::string> VistaGenerale::lettere() const {
  std::vector<std::string> r;
  for (const char* p : {"tastoPrompt", "tastoPunteggiatura"}) {
    auto t = impostazioni_.valore(p).get<std::string>();
    if (!tastoModoModificatore(t)) r.push_back(t);
  }
  return r;
}

QString VistaGenerale::notaComando() const {
  const auto l = lettere();
  // The note concerns only the key shown as Alt Gr, where a letter would otherwise type a
  // character; modifiers type nothing, so without letters there is no note.
  if (l.empty() || impostazioni_.tasto() != nucleo::SceltaTasto::comandoDestro) return {};
  std::vector<std::string> v;
  for (const auto& x : l) v.push_back(combinazioneTastoModo(impostazioni_.tasto(), x));
  return q(fondamenta::tr("Con Alt Gr la lettera del modo è di Velanto, anche in un tocco veloce: con ") + elencaConE(v) +
           fondamenta::tr(" non si scrive il carattere di Alt Gr."));
}

QString VistaGenerale::notaLingua() const {
  // The first case that applies wins: a chosen language the voice does not serve, then a voice
  // limited to one language, and only then the general formatting note.
  if (auto a = nucleo::avvisoLingua(lingue(), lingua()))
    return q(*a + fondamenta::tr(": scegli un'altra lingua, o qui sotto un modello della voce che la trascriva."));
  // Said while it holds: speech in another language mostly gives nothing, not an
  // error; a short sentence can still come out as wrong English words.
  if (auto solo = nucleo::avvisoSoloLingua(lingue()))
    return q(*solo + fondamenta::tr(": in un'altra lingua di solito non scrive niente, ma una frase breve "
                                    "può uscire come parole inglesi sbagliate."));
  return q(nucleo::notaFormattazione(voce_));
}

void VistaGenerale::impostaAggiornamenti(nucleo::PostoInstallazione::Tipo tipo, bool installabile) {
  tipoInstallazione_ = tipo;
  installabile_ = installabile;
  emit cambiata();
}

QString VistaGenerale::testoAggiornamenti() const {
  using T = nucleo::PostoInstallazione::Tipo;
  // The two installed kinds return their own text. A trial copy leaves the switch, and only there
  // does installabile_ choose between offering the installation and just saying that updates are
  // off.
  switch (tipoInstallazione_) {
    case T::perUtente:
      return q(fondamenta::tr("Velanto controlla le versioni nuove su GitHub (con gh) e si aggiorna quando non detti "
                              "da qualche minuto. Spento, dal menu: «Aggiorna adesso»."));
    case T::pacchetto:
      return q(fondamenta::tr("Questa copia l'ha installata il gestore dei pacchetti, ed è lui ad aggiornarla: "
                              "Velanto ti avvisa soltanto quando c'è una versione nuova."));
    case T::prova:
      break;
  }
  return q(installabile_ ? fondamenta::tr("Gli aggiornamenti sono spenti in questa copia, che non è installata. "
                                          "Per averli, dal menu: «Installa Velanto nella tua cartella (~/.local)».")
                         : fondamenta::tr("Gli aggiornamenti sono spenti in questa copia di prova, che non è "
                                          "installata: non si aggiorna."));
}

void VistaGenerale::collegaLingue(Lingue lingue) {
  lingue_ = std::move(lingue);
  // Drops the subscription to the previous source, which would otherwise remain when the new one
  // has no annunci.
  cambiLingue_ = {};
  if (lingue_.annunci)
    cambiLingue_ = lingue_.annunci->cambiato.collega([this](const std::string& n) {
      if (n == "lingue") emit cambiata();
    });
  // Raised even without annunci, since the new reader alone can change the rows and notes.
  emit cambiata();
}

nucleo::LingueMotori VistaGenerale::lingue() const {
  if (lingue_.leggi) return lingue_.leggi();
  // Not told: a service whose model is not known yet, so nothing is said against a language.
  nucleo::LingueMotori ignote;
  ignote.conServizio = true;
  return ignote;
}

cervello::LinguaDettatura VistaGenerale::lingua() const {
  return impostazioni_.valore("linguaDettatura").get<cervello::LinguaDettatura>();
}

QVariantList VistaGenerale::righeLingua() const {
  const auto l = lingue();
  QVariantList r;
  // With a reader each row carries what the current voice makes of that language; without one it
  // is the plain language name.
  for (auto x : cervello::tutteLingueDettatura)
    r.push_back(QVariantMap{{"valore", q(std::string(cervello::nome(x)))},
                            {"testo", q(lingue_.leggi ? nucleo::rigaLingua(l, x) : nucleo::etichettaLingua(x))}});
  return r;
}

bool VistaGenerale::linguaNonServita() const { return lingue().nonServita(lingua()); }

QString VistaGenerale::modelloVoce() const {
  const auto l = lingue();
  std::string t = modelloScelto() ? fondamenta::tr("Modello scelto: ") : fondamenta::tr("Modello incluso: ");
  // No service description is available yet. A chosen model is then shown by file name alone, so a
  // path ending in "voce/modello.bin" gives "modello.bin"; with no choice the text says the
  // included model is still to be installed.
  if (!l.servizio) {
    if (auto m = impostazioni_.testo("modelloVoce")) return q(t + std::filesystem::path(*m).filename().string());
    return q(fondamenta::tr("Modello incluso: si installa al primo avvio"));
  }
  std::string lingue;
  // The separator goes before every entry but the first, so "A" and "B" become "A, B".
  for (const auto& x : l.servizio->lingue) lingue += (lingue.empty() ? "" : ", ") + x;
  return q(t + l.servizio->nome + " (" + lingue + ")");
}

void VistaGenerale::scegliModello(QWindow* finestra) {
  if (!lingue_.scegliFile) return;
  // Closing the picker without a file changes nothing: the stored model and any earlier error
  // stay.
  if (auto f = lingue_.scegliFile(finestra)) usaModello(q(*f));
}

bool VistaGenerale::usaModello(const QString& percorso) {
  const std::filesystem::path file = percorso.toStdString();
  // The error_code overload keeps an unreadable path from throwing; it is reported like a missing
  // file.
  std::error_code ec;
  QString errore;
  if (!std::filesystem::is_regular_file(file, ec)) errore = q(fondamenta::tr("Il modello scelto non c'è."));
  else if (!nucleo::TabellaToken::leggi(nucleo::TabellaToken::di(file)))
    errore = q(fondamenta::tr(
        "Accanto al modello manca la sua tabella dei token (vocabolario.txt): mettila nella stessa cartella."));
  // An accepted file stores an empty text here, which also removes the error of an earlier
  // attempt.
  erroreModello_ = errore;
  // Only a file that passed both checks is stored, as an absolute path, so it does not depend on
  // the directory the program is started from.
  if (errore.isEmpty()) impostazioni_.assegna("modelloVoce", std::filesystem::absolute(file, ec).string());
  // A refused file changes no setting, so the new error would not be shown without this signal.
  emit cambiata();
  return errore.isEmpty();
}

void VistaGenerale::modelloIncluso() {
  erroreModello_.clear();
  // Null, not an empty path, stands for no choice. The signal below is still needed to show the
  // cleared error if the setting was already null.
  impostazioni_.assegna("modelloVoce", nullptr);
  emit cambiata();
}

// Names the current dictation key, so the sentence changes with the "tasto" setting.
QString VistaGenerale::testoProposta() const {
  return q(
      fondamenta::tr("Nelle app dove scrivi a un'AI compare «Fanne un prompt: Compatto · Esteso»: un clic, o ") +
      etichettaTasto(impostazioni_.tasto()) +
      fondamenta::tr(
          " e «compatto». Il testo selezionato si legge solo quando serve, e non lascia il computer finché non scegli."));
}

void VistaGenerale::appari() { avvio_.aggiorna(); }

}  // namespace velanto
