#include "Velanto/App/MenuVista.hpp"

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace velanto {
namespace {

using fondamenta::tr;
using Tipo = VoceMenu::Tipo;
using Caso = StatoDettatura::Caso;

VoceMenu testo(std::string id, std::string titolo) {
  return {Tipo::testo, std::move(id), std::move(titolo), {}, {}, {}, {}};
}
VoceMenu separatore() { return {Tipo::separatore, {}, {}, {}, {}, {}, {}}; }
VoceMenu azione(std::string id, std::string titolo, std::function<void()> f) {
  return {Tipo::azione, std::move(id), std::move(titolo), {}, {}, {}, std::move(f)};
}

std::string rigaPermessi(const ModelloMenu& m) {
  const bool microfono = m.permessoMicrofono == PermessoMicrofono::concesso;
  if (!microfono && m.accessibilita) return tr("Manca il permesso del Microfono");
  if (!microfono) return tr("Mancano Microfono e Accessibilità");
  if (!m.accessibilita) return tr("Manca il permesso di Accessibilità");
  return tr("Mancano dei permessi");
}

VoceMenu ultimeDettature(const ModelloMenu& m, const AzioniMenu& a) {
  VoceMenu s{Tipo::sottomenu, "ultime", tr("Ultime dettature"), {}, {}, {}, {}};
  if (m.ultime.empty()) {
    s.voci.push_back(testo("ultime.vuota", tr("Ancora nessuna")));
  } else {
    s.voci.push_back(testo("ultime.istruzione", tr("Un clic la copia")));
    for (std::size_t n = 0; n < m.ultime.size(); ++n)
      s.voci.push_back(azione("ultime." + std::to_string(n), anteprima(m.ultime[n]),
                              [f = a.copiaRecente, n, t = testoDaCopiare(m.ultime[n])] {
                                if (f) f(n, t);
                              }));
  }
  if (a.apriStorico) {
    s.voci.push_back(separatore());
    s.voci.push_back(azione("ultime.storico", tr("Apri lo storico…"), a.apriStorico));
  }
  return s;
}

VoceMenu sceltaMicrofono(const ModelloMenu& m, const AzioniMenu& a) {
  VoceMenu s{Tipo::sottomenu, "microfono", tr("Microfono"), {}, {}, {}, {}};
  auto scegli = [f = a.scegliMicrofono](std::optional<MicrofonoMenu> d) {
    return [f, d = std::move(d)] {
      if (f) f(d);
    };
  };
  auto automatico = azione("microfono.automatico",
                           m.microfonoAutomatico ? tr("Automatico (") + *m.microfonoAutomatico + ")" : tr("Automatico"),
                           scegli(std::nullopt));
  automatico.spunta = !m.microfonoScelto.has_value();
  s.voci.push_back(std::move(automatico));
  s.voci.push_back(separatore());
  bool collegato = false;
  for (std::size_t n = 0; n < m.microfoni.size(); ++n) {
    const auto& d = m.microfoni[n];
    auto v = azione("microfono." + std::to_string(n), d.nome, scegli(d));
    v.spunta = m.microfonoScelto == d.id;
    collegato = collegato || *v.spunta;
    s.voci.push_back(std::move(v));
  }
  if (m.microfonoScelto && !collegato) {
    const std::string nome = m.nomeMicrofonoScelto.value_or(*m.microfonoScelto);
    auto v = azione("microfono.nonCollegato", nome + tr(" (non collegato)"),
                    scegli(MicrofonoMenu{*m.microfonoScelto, nome}));
    v.spunta = true;
    s.voci.push_back(std::move(v));
  }
  return s;
}

// The meeting items: start alone without a recording; stop, pause or resume and
// discard during one; import and the recorder panel always.
void vociRiunioni(const ModelloMenu& m, const AzioniMenu& a, std::vector<VoceMenu>& v) {
  if (!m.riunioni) return;
  if (!m.riunioneInPausa) {
    auto registra = azione("riunione", tr("Registra una riunione"), a.alternaRiunione);
    registra.scorciatoia = "Ctrl+Alt+R";
    v.push_back(std::move(registra));
  } else {
    auto ferma = azione("riunione", tr("Ferma la registrazione della riunione"), a.alternaRiunione);
    ferma.scorciatoia = "Ctrl+Alt+R";
    v.push_back(std::move(ferma));
    v.push_back(azione("riunione.pausa",
                       *m.riunioneInPausa ? tr("Riprendi la registrazione") : tr("Metti in pausa la registrazione"),
                       a.alternaPausaRiunione));
    v.push_back(azione("riunione.scarta", tr("Ferma e scarta la registrazione…"), a.scartaRiunione));
  }
  v.push_back(azione("riunione.importa", tr("Importa un audio…"), a.importaAudio));
  v.push_back(azione("riunione.riquadro",
                     m.riquadroChiuso ? tr("Mostra il riquadro della registrazione")
                                      : tr("Nascondi il riquadro della registrazione"),
                     a.alternaRiquadro));
}

}  // namespace

std::string rigaStato(const ModelloMenu& m) {
  switch (m.stato.caso) {
    case Caso::registra:
      return m.stato.maniLibere ? tr("Ti ascolto a mani libere: ") + m.descrizioneTasto + tr(" per finire")
                                : tr("Ti ascolto…");
    case Caso::errore: return tr("Errore: ") + m.stato.testo;
    case Caso::avvio: return tr("Velanto si sta avviando…");
    case Caso::pronta: {
      if (!m.riunioneInPausa) return tr("Pronta: tieni premuto ") + m.descrizioneTasto;
      // The key still dictates while a meeting records: both are said.
      const auto tempo = m.tempoRiunione.empty() ? std::string{} : " (" + m.tempoRiunione + ")";
      return (*m.riunioneInPausa ? tr("Riunione in pausa") : tr("Riunione in registrazione")) + tempo +
             tr(": per dettare tieni premuto ") + m.descrizioneTasto;
    }
    case Caso::elabora: return tr("Scrivo…");
    case Caso::mancanoPermessi: return rigaPermessi(m);
    case Caso::sospesa: return tr("Sospesa");
  }
  return {};
}

std::optional<std::string> rigaFormattazione(const ModelloMenu& m) {
  if (!m.esisteOrchestratore) return std::nullopt;
  const auto& f = m.formattatori;
  if (f.empty())
    return m.chiaviInLettura ? tr("Formattazione: leggo le chiavi dal portachiavi del desktop (intanto solo regole)")
                             : tr("Formattazione: solo regole (nessuna chiave)");
  if (f.size() == 1) return tr("Formattazione: ") + f[0];
  return tr("Formattazione: ") + f[0] + tr(", riserva ") + f[1];
}

std::vector<VoceMenu> vociMenu(const ModelloMenu& m, const AzioniMenu& a) {
  const bool mancanoPermessi = m.stato.caso == Caso::mancanoPermessi;
  std::vector<VoceMenu> v;
  v.push_back(testo("stato", rigaStato(m)));
  if (m.rigaVoce) v.push_back(testo("voce", *m.rigaVoce));
  if (m.voceDaPreparare && a.preparaVoce) v.push_back(azione("preparaVoce", tr("Prepara la voce…"), a.preparaVoce));
  if (auto f = rigaFormattazione(m)) v.push_back(testo("formattazione", *f));
  // Missing permissions already explain a dead key.
  if (m.problemaTasto && !mancanoPermessi) v.push_back(testo("problemaTasto", "⚠︎ " + *m.problemaTasto));
  for (std::size_t n = 0; n < m.problemi.size(); ++n)
    v.push_back(testo("problema." + std::to_string(n), "⚠︎ " + m.problemi[n]));
  if (m.rigaAggiornamenti) v.push_back(testo("aggiornamenti", *m.rigaAggiornamenti));
  const bool permessiMancanti = mancanoPermessi || m.permessoMicrofono != PermessoMicrofono::concesso || !m.accessibilita;
  if (permessiMancanti && a.concediPermessi)
    v.push_back(azione("concediPermessi", tr("Concedi i permessi…"), a.concediPermessi));
  v.push_back(separatore());
  vociRiunioni(m, a, v);
  v.push_back(ultimeDettature(m, a));
  v.push_back(sceltaMicrofono(m, a));
  v.push_back(separatore());
  auto sospendi = azione("sospendi", tr("Sospendi Velanto"), [f = a.impostaSospesa, nuovo = !m.sospesa] {
    if (f) f(nuovo);
  });
  sospendi.spunta = m.sospesa;
  v.push_back(std::move(sospendi));
  v.push_back(separatore());
  if (m.installabileInCasa && a.installaInCasa)
    v.push_back(azione("installaInCasa", tr("Installa Velanto nella tua cartella (~/.local)"), a.installaInCasa));
  if (a.avviaTour) v.push_back(azione("tour", tr("Tour guidato…"), a.avviaTour));
  if (a.apriNovita)
    v.push_back(azione("novita", tr("Le novità di Velanto ") + m.versioneApp + "…", a.apriNovita));
  if (a.controllaAggiornamenti) {
    v.push_back(azione("controllaAggiornamenti", m.titoloControllaAggiornamenti, a.controllaAggiornamenti));
    if (m.aggiornamentoPronto)
      v.push_back(
          azione("aggiornaAdesso", tr("Aggiorna adesso a Velanto ") + *m.aggiornamentoPronto, a.controllaAggiornamenti));
  }
  if (a.apriHub) v.push_back(azione("hub", tr("Apri Velanto…"), a.apriHub));
  auto impostazioni = azione("impostazioni", tr("Impostazioni…"), a.apriImpostazioni);
  impostazioni.scorciatoia = "Ctrl+,";
  v.push_back(std::move(impostazioni));
  v.push_back(separatore());
  auto esci = azione("esci", tr("Esci da Velanto"), a.esci);
  esci.scorciatoia = "Ctrl+Q";
  v.push_back(std::move(esci));
  return v;
}

std::string anteprima(std::string_view t) {
  namespace ft = fondamenta::testo;
  std::string unito;
  std::string pezzo;
  auto chiudi = [&] {
    if (pezzo.empty()) return;
    if (!unito.empty()) unito += ' ';
    unito += pezzo;
    pezzo.clear();
  };
  // By characters, so "\r\n" is one break.
  for (std::string_view c : ft::Caratteri(t)) {
    if (ft::eACapo(c)) chiudi();
    else pezzo += c;
  }
  chiudi();
  const std::string_view r = ft::rifila(unito, ft::Insieme::spazi);
  if (ft::contaCaratteri(r) <= 50) return std::string(r);
  return std::string(ft::prefissoCaratteri(r, 49)) + "…";
}

std::string testoDaCopiare(std::string_view finale) {
  return std::string(fondamenta::testo::rifila(finale, fondamenta::testo::Insieme::spaziEACapo));
}

AspettoIcona aspettoIcona(const StatoDettatura& s) {
  std::string simbolo;
  switch (s.caso) {
    case Caso::registra: simbolo = "waveform.circle.fill"; break;
    case Caso::errore:
    case Caso::mancanoPermessi: simbolo = "exclamationmark.triangle"; break;
    case Caso::elabora: simbolo = "ellipsis.circle"; break;
    case Caso::sospesa: simbolo = "pause.circle"; break;
    case Caso::avvio:
    case Caso::pronta: simbolo = "waveform"; break;
  }
  return {simbolo, tr("Velanto")};
}

AspettoIcona aspettoIcona(const ModelloMenu& m) {
  if (m.riunioneInPausa && m.stato.caso == Caso::pronta)
    return {*m.riunioneInPausa ? "pause.circle" : "record.circle",
            tr("Velanto: registrazione della riunione, ") + m.tempoRiunione, false};
  auto a = aspettoIcona(m.stato);
  if (m.aggiornamentoPronto) {
    a.punto = true;
    a.etichetta = tr("Velanto: aggiornamento pronto");
  }
  return a;
}

const VoceMenu* trovaVoce(const std::vector<VoceMenu>& voci, std::string_view id) {
  for (const auto& v : voci) {
    if (!id.empty() && v.id == id) return &v;
    if (auto* r = trovaVoce(v.voci, id)) return r;
  }
  return nullptr;
}

}  // namespace velanto
