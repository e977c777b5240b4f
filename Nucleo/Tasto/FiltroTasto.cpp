#include "Nucleo/Tasto/FiltroTasto.hpp"

#include "Nucleo/Tasto/CodiceTasto.hpp"

namespace nucleo {

using cervello::ModoDettatura;
using Caso = ProcessoreTasto::Stato::Caso;

namespace {

constexpr FlagTasti kControlloOpzione = flag::controllo | flag::opzione;

FlagTasti bitDi(const TastoModo& t) {
  switch (t.tipo) {
    case TastoModo::Tipo::controllo: return flag::controllo;
    case TastoModo::Tipo::maiuscole: return flag::maiuscole;
    case TastoModo::Tipo::opzione: return flag::opzione;
    case TastoModo::Tipo::lettera: return 0;
  }
  return 0;
}

}  // namespace

FiltroTasto::FiltroTasto(SceltaTasto s, TastiModo m, const std::map<std::string, std::uint16_t>& codiciLettere,
                         bool blocca, ProcessoreTasto::Soglie soglie)
    : scelta(s), bloccaSelettoreEmoji(blocca) {
  processore.soglie = soglie;
  impostaModi(m, codiciLettere);
}

FlagTasti FiltroTasto::altri(SceltaTasto s, FlagTasti flags) {
  switch (s) {
    case SceltaTasto::fn: return flags & (flag::maiuscole | flag::controllo | flag::opzione | flag::comando);
    case SceltaTasto::comandoDestro:
      return (flags & (flag::maiuscole | flag::controllo | flag::opzione | flag::fn)) |
             ((flags & flag::comandoSinistro) ? flag::comando : 0);
    case SceltaTasto::controlloOpzione: return flags & (flag::maiuscole | flag::comando | flag::fn);
  }
  return 0;
}

bool FiltroTasto::tastoNeiFlag(SceltaTasto s, FlagTasti flags) {
  switch (s) {
    case SceltaTasto::fn: return flags & flag::fn;
    case SceltaTasto::comandoDestro: return flags & flag::comandoDestro;
    case SceltaTasto::controlloOpzione: return (flags & kControlloOpzione) == kControlloOpzione;
  }
  return false;
}

std::optional<ModoDettatura> FiltroTasto::modoDelModificatore(FlagTasti bit) const {
  if (bitDi(modi.prompt) == bit) return ModoDettatura::prompt;
  if (bitDi(modi.punteggiatura) == bit) return ModoDettatura::punteggiatura;
  return std::nullopt;
}

void FiltroTasto::impostaModi(TastiModo m, const std::map<std::string, std::uint16_t>& codiciLettere) {
  modi = m;
  lettere.clear();
  for (auto [tasto, modo] :
       {std::pair{modi.punteggiatura, ModoDettatura::punteggiatura}, std::pair{modi.prompt, ModoDettatura::prompt}}) {
    if (tasto.tipo != TastoModo::Tipo::lettera) continue;
    if (auto it = codiciLettere.find(std::string(1, tasto.carattere)); it != codiciLettere.end()) {
      lettere[it->second] = modo;
    } else if (auto a = CodiceTasto::posizioniANSI().find(tasto.carattere); a != CodiceTasto::posizioniANSI().end()) {
      lettere[a->second] = modo;
    }
  }
}

FiltroTasto::Risultato FiltroTasto::gestisci(EventoTap evento, FlagTasti flags, bool autoripetuto, bool nostro,
                                             double tempo) {
  Risultato r;
  if (nostro) return r;
  const auto c = evento.codice;
  switch (evento.tipo) {
    case EventoTap::Tipo::giu: {
      if (c == codice::selettoreEmoji) return {{}, bloccaSelettoreEmoji};
      if (autoripetuto) return {{}, mangiati.count(c) > 0 || soloRipetizioni.count(c) > 0};
      soloRipetizioni.erase(c);
      if (c == codice::spazio) {
        spazioGiu = true;
        if (!tastoGiu) return r;
        auto e =
            processore.gestisci(scelta == SceltaTasto::fn ? IngressoTasto::spazio() : IngressoTasto::altro(), tempo);
        aggiungi(r, e);
        if (e.mangia) {
          mangiati.insert(c);
          r.mangia = true;
        }
        return r;
      }
      if (c == codice::esc) {
        auto e = processore.gestisci(IngressoTasto::esc(), tempo);
        aggiungi(r, e);
        if (e.mangia) {
          mangiati.insert(c);
          r.mangia = true;
        }
        return r;
      }
      if (!tastoGiu) return r;
      if (auto it = lettere.find(c); it != lettere.end() && processore.stato.caso == Caso::tenuto) {
        mangiati.insert(c);
        return {{AzioneTasto::modo(it->second)}, true};
      }
      aggiungi(r, processore.gestisci(IngressoTasto::altro(), tempo));
      return r;
    }

    case EventoTap::Tipo::su: {
      if (c == codice::spazio) spazioGiu = false;
      else if (c == codice::selettoreEmoji) return {{}, bloccaSelettoreEmoji};
      soloRipetizioni.erase(c);
      r.mangia = mangiati.erase(c) > 0;
      return r;
    }

    case EventoTap::Tipo::clic:
      if (tastoGiu && scelta != SceltaTasto::fn) aggiungi(r, processore.gestisci(IngressoTasto::altro(), tempo));
      return r;

    case EventoTap::Tipo::modificatori: {
      const FlagTasti a = altri(scelta, flags);
      bool giu = tastoGiu;
      switch (scelta) {
        case SceltaTasto::fn:
          if (c == codice::fn) giu = (flags & flag::fn) != 0;
          break;
        case SceltaTasto::comandoDestro:
          if (c == codice::comandoDestro && (flags & flag::comandoDestro)) giu = a == 0 || tastoGiu;
          else if (c == codice::comandoDestro) giu = false;
          else giu = tastoGiu && (flags & flag::comandoDestro);
          break;
        case SceltaTasto::controlloOpzione: {
          bool entrambi = (flags & kControlloOpzione) == kControlloOpzione;
          if (!entrambi || tastoGiu) giu = tastoGiu && entrambi;
          else if (a != 0) giu = false;
          else giu = (modificatoriPrima & ~kControlloOpzione) == 0;
          break;
        }
      }
      const FlagTasti nuovi = a & ~altriPrima;
      std::optional<ModoDettatura> nuovoModo;
      if (nuovi == flag::maiuscole || nuovi == flag::controllo || nuovi == flag::opzione)
        nuovoModo = modoDelModificatore(nuovi);
      if (nuovoModo) ultimoModo = nuovoModo;

      if (giu != tastoGiu) {
        tastoGiu = giu;
        aggiungi(r, processore.gestisci(giu ? IngressoTasto::giu() : IngressoTasto::su(), tempo));
        if (giu && scelta == SceltaTasto::fn) {
          std::vector<ModoDettatura> tenuti;
          for (auto [tasto, modo] : {std::pair{modi.prompt, ModoDettatura::prompt},
                                     std::pair{modi.punteggiatura, ModoDettatura::punteggiatura}})
            if (tasto.modificatore() && (a & bitDi(tasto))) tenuti.push_back(modo);
          std::optional<ModoDettatura> m;
          if (tenuti.size() == 1) m = tenuti.front();
          else if (tenuti.size() == 2) m = ultimoModo.value_or(ModoDettatura::prompt);
          if (m) aggiungi(r, processore.gestisci(IngressoTasto::modo(*m), tempo));
          if (spazioGiu) {
            auto e = processore.gestisci(IngressoTasto::spazio(), tempo);
            aggiungi(r, e);
            if (e.mangia) soloRipetizioni.insert(codice::spazio);
          }
        }
      } else if (tastoGiu && nuovi != 0) {
        if (nuovoModo) aggiungi(r, processore.gestisci(IngressoTasto::modo(*nuovoModo), tempo));
        else if (scelta != SceltaTasto::fn) aggiungi(r, processore.gestisci(IngressoTasto::altro(), tempo));
      }
      modificatoriPrima = flags & flag::modificatori;
      altriPrima = a;
      return r;
    }
  }
  return r;
}

std::vector<AzioneTasto> FiltroTasto::risincronizza(FlagTasti flags, double tempo) {
  spazioGiu = false;
  soloRipetizioni.insert(mangiati.begin(), mangiati.end());
  mangiati.clear();
  modificatoriPrima = flags & flag::modificatori;
  altriPrima = altri(scelta, flags);
  ultimoModo.reset();
  std::vector<AzioneTasto> azioni;
  if (tastoGiu && !tastoNeiFlag(scelta, flags)) {
    tastoGiu = false;
    if (auto e = processore.gestisci(IngressoTasto::su(), tempo); e.azione) azioni.push_back(*e.azione);
  }
  return azioni;
}

std::set<std::uint16_t> FiltroTasto::tastiDaPrendere() const {
  std::set<std::uint16_t> tasti;
  if (processore.attivo()) tasti.insert(codice::esc);
  if (tastoGiu && scelta == SceltaTasto::fn && processore.premuto && processore.gestoNostro && !processore.sporco)
    tasti.insert(codice::spazio);
  if (tastoGiu && processore.stato.caso == Caso::tenuto)
    for (auto& [c, m] : lettere) tasti.insert(c);
  return tasti;
}

}  // namespace nucleo
