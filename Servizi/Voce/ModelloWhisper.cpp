#include "Servizi/Voce/ModelloWhisper.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Fondamenta/Testo/CorsaRipetuta.hpp"
#include "Servizi/Voce/Tagli.hpp"

namespace servizi::voce {
namespace {

constexpr std::size_t ingressiAttesi = 7;
constexpr const char* uscitaTesto = "sequences";
constexpr const char* uscitaPunteggio = "sequences_scores";

int cifra(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string spazi(std::string s) {
  auto a = s.find_first_not_of(' ');
  auto b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string{} : s.substr(a, b - a + 1);
}

}  // namespace

std::string descrizione(const ImpostazioniModello& i) {
  std::string s = i.filiDalCarico ? "fino a " + std::to_string(i.fili) + " fili secondo il carico"
                                  : std::to_string(i.fili) + " fili";
  s += ", " + std::to_string(i.fasci) + (i.fasci == 1 ? " fascio" : " fasci");
  if (i.attesaAttiva) s += ", attesa attiva";
  return s;
}

int filiPerCarico(int massimo, int processori, double carico) {
  massimo = std::max(1, massimo);
  double liberi = static_cast<double>(processori) - carico;
  int n = 1;
  while (n * 2 <= massimo && n * 2 <= liberi) n *= 2;
  return liberi >= massimo ? massimo : n;
}

int filiPerCaricoAttuale(int massimo) {
  double carico = 0;
  std::ifstream f("/proc/loadavg");
  if (!(f >> carico)) return massimo;
  return filiPerCarico(massimo, processoriConcessi(), carico);
}

ModelloWhisper::ModelloWhisper(const RuntimeOnnx& runtime, const std::string& modello, const std::string& vocabolario,
                               ImpostazioniModello impostazioni)
    : runtime_(runtime), modello_(modello), impostazioni_(impostazioni) {
  std::ifstream f(vocabolario);
  std::string riga;
  if (!f || !std::getline(f, riga) || riga != "velanto-vocabolario 1")
    throw ErroreInutilizzabile("tabella dei token mancante o illeggibile: " + vocabolario);
  std::size_t primoSpeciale = 0;
  while (std::getline(f, riga)) {
    if (riga.rfind("lingue ", 0) == 0) {
      std::istringstream s(riga.substr(7));
      for (std::string l; s >> l;) lingue_.push_back(l);
      continue;
    }
    if (riga.rfind("nome ", 0) == 0) {
      nome_ = riga.substr(5);
      continue;
    }
    if (riga.rfind("primo-speciale ", 0) == 0) {
      primoSpeciale = std::stoul(riga.substr(15));
      continue;
    }
    if (riga.size() % 2) throw ErroreInutilizzabile("tabella dei token rovinata");
    std::string t(riga.size() / 2, '\0');
    for (std::size_t i = 0; i < t.size(); ++i) {
      int h = cifra(riga[2 * i]), l = cifra(riga[2 * i + 1]);
      if (h < 0 || l < 0) throw ErroreInutilizzabile("tabella dei token rovinata");
      t[i] = static_cast<char>(h * 16 + l);
    }
    token_.push_back(std::move(t));
  }
  if (token_.empty() || token_.size() != primoSpeciale || lingue_.empty())
    throw ErroreInutilizzabile("tabella dei token incompleta");
  // Every session a call may pick is opened now, not while the user waits.
  if (impostazioni_.filiDalCarico)
    for (int n = 1; n < impostazioni_.fili; n *= 2) sessione(n);
  const auto& prima = sessione(impostazioni_.fili);
  if (prima.numeroIngressi() != ingressiAttesi)
    throw ErroreInutilizzabile("il modello non ha la forma attesa (ingressi)");
  for (const auto& u : prima.uscite()) conPunteggio_ |= u.nome == uscitaPunteggio && u.tipo == TipoElemento::float32;
  if (nome_.empty()) nome_ = std::filesystem::path(modello).stem().string();
}

const RuntimeOnnx::Sessione& ModelloWhisper::sessione(int fili) const {
  std::lock_guard l(mutex_);
  auto& s = sessioni_[fili];
  if (!s) s = runtime_.apri(modello_, fili, impostazioni_.attesaAttiva);
  return *s;
}

std::string ModelloWhisper::decodifica(std::span<const std::int32_t> id) const {
  std::string s;
  for (auto i : id)
    if (i >= 0 && static_cast<std::size_t>(i) < token_.size()) s += token_[static_cast<std::size_t>(i)];
  return spazi(std::move(s));
}

ModelloWhisper::Decodifica ModelloWhisper::decodificaFino(std::span<const float> campioni,
                                                          std::int32_t lunghezzaMassima) const {
  std::vector<float> audio(campioni.begin(), campioni.end());
  std::int32_t lunghezzaMinima = 1, fasci = impostazioni_.fasci, sequenze = 1;
  float penalitaLunghezza = 1.0f, penalitaRipetizione = 1.0f;
  std::vector<Ingresso> in{
      {"audio_pcm",
       TipoElemento::float32,
       audio.data(),
       audio.size() * sizeof(float),
       {1, static_cast<std::int64_t>(audio.size())}},
      {"max_length", TipoElemento::int32, &lunghezzaMassima, 4, {1}},
      {"min_length", TipoElemento::int32, &lunghezzaMinima, 4, {1}},
      {"num_beams", TipoElemento::int32, &fasci, 4, {1}},
      {"num_return_sequences", TipoElemento::int32, &sequenze, 4, {1}},
      {"length_penalty", TipoElemento::float32, &penalitaLunghezza, 4, {1}},
      {"repetition_penalty", TipoElemento::float32, &penalitaRipetizione, 4, {1}},
  };
  const int fili = impostazioni_.filiDalCarico ? filiPerCaricoAttuale(impostazioni_.fili) : impostazioni_.fili;
  // The chosen text ran to the last place when that holds an ordinary token, not
  // the end of text or its padding.
  const auto finoAlLimite = [&](std::span<const std::int32_t> id) {
    return id.size() >= static_cast<std::size_t>(lunghezzaMassima) && id.back() >= 0 &&
           static_cast<std::size_t>(id.back()) < token_.size();
  };
  if (!conPunteggio_) {
    const auto id = sessione(fili).esegui(in, uscitaTesto).valori;
    return {decodifica(id), finoAlLimite(id)};
  }
  auto u = sessione(fili).esegui(in, {uscitaTesto, uscitaPunteggio}, {});
  const auto& id = *u.at(0);
  const auto& punteggio = *u.at(1);
  if (id.tipo() != TipoElemento::int32 || punteggio.tipo() != TipoElemento::float32 || punteggio.elementi() < 1)
    throw ErroreInutilizzabile("le uscite del modello non hanno la forma attesa");
  const std::span<const std::int32_t> p{static_cast<const std::int32_t*>(id.dati()), id.elementi()};
  const double lp = *static_cast<const float*>(punteggio.dati());
  return {{decodifica(p), std::isfinite(lp) ? std::optional(lp) : std::nullopt}, finoAlLimite(p)};
}

std::int32_t tokenPerCampioni(std::size_t campioni) {
  const auto secondi = static_cast<double>(campioni) / 16000.0;
  const auto n = tokenIniziali + static_cast<std::int32_t>(std::ceil(secondi * tokenAlSecondo)) + tokenDiMargine;
  return std::min(n, lunghezzaMassimaTesto);
}

std::optional<RipetizioneInCorso> ripetizioneInCorso(std::string_view testo) {
  // The last word as characters: UTF-8 sequences, each with its continuation bytes.
  const auto spazio = testo.find_last_of(" \t\n\r");
  const auto parola = spazio == std::string_view::npos ? testo : testo.substr(spazio + 1);
  std::vector<std::string_view> c;
  for (std::size_t i = 0; i < parola.size();) {
    std::size_t j = i + 1;
    while (j < parola.size() && (static_cast<unsigned char>(parola[j]) & 0xC0) == 0x80) ++j;
    c.push_back(parola.substr(i, j - i));
    i = j;
  }
  // A letter or a digit: a non-ASCII character is taken for a letter.
  const auto conTesto = [&](std::size_t k) {
    const auto b = static_cast<unsigned char>(c[k].front());
    return b >= 0x80 || std::isalnum(b);
  };
  const auto corsa = fondamenta::testo::corsaPiuLunga(fondamenta::testo::codici(c), conTesto);
  // What follows the run is less than one unit: the text is still repeating it.
  if (!corsa || c.size() >= corsa->fine() + corsa->unita) return std::nullopt;
  RipetizioneInCorso r;
  for (std::size_t i = corsa->da; i < corsa->da + corsa->unita; ++i) r.unita += c[i];
  r.ripetizioni = corsa->ripetizioni;
  r.sola = parola.size() == testo.size() && corsa->da < corsa->unita;
  return r;
}

TestoModello ModelloWhisper::trascriviPezzo(std::span<const float> campioni) const {
  // Speech is decoded up to the tokens its length could hold; a text that reaches
  // that still repeating one unit is a runaway (the app keeps one unit of it), not
  // to be decoded on to the model's last token. Any other text that long is
  // decoded again to the end.
  // A runaway with nothing before it is no transcript of anything said: speech the
  // model does not know (Italian to the English model) mostly ends so.
  const auto limite = tokenPerCampioni(campioni.size());
  if (limite < lunghezzaMassimaTesto) {
    auto breve = decodificaFino(campioni, limite);
    if (!breve.finoAlLimite) return std::move(breve.testo);
    if (auto corsa = ripetizioneInCorso(breve.testo.testo)) {
      if (!corsa->sola) return std::move(breve.testo);
      TestoModello niente;
      niente.note.push_back("ripetizione fermata: \u00AB" + corsa->unita + "\u00BB \u00D7" +
                            std::to_string(corsa->ripetizioni) + ", niente testo");
      return niente;
    }
  }
  return decodificaFino(campioni, lunghezzaMassimaTesto).testo;
}

TestoModello ModelloWhisper::trascrivi(std::span<const float> campioni) const {
  UnioneTesti testo;
  for (const auto& p : taglia(campioni)) {
    auto pezzo = campioni.subspan(p.da, p.a - p.da);
    if (silenzio(pezzo)) continue;
    testo.aggiungi(trascriviPezzo(pezzo), pezzo.size());
  }
  return testo.risultato();
}

}  // namespace servizi::voce
