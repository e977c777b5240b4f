#include "Nucleo/Guida/Guida.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <unistd.h>

#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"

namespace nucleo::Guida {
namespace {

// Decoding errors of any kind end in an empty result.
struct GuidaVoce {
  std::string id;
  std::optional<std::vector<std::string>> sistemi;
  std::optional<std::string> sezione, ancora;
  nlohmann::json testi;  // the chosen language's object
};

std::string guidaTesto(const nlohmann::json& o, const char* chiave) { return o.at(chiave).get<std::string>(); }

std::optional<std::string> guidaFacoltativo(const nlohmann::json& o, const char* chiave) {
  auto it = o.find(chiave);
  if (it == o.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

void guidaSostituisci(std::string& s, std::string_view tasto) {
  static constexpr std::string_view segnaposto = "{tasto}";
  for (auto p = s.find(segnaposto); p != std::string::npos; p = s.find(segnaposto, p + tasto.size()))
    s.replace(p, segnaposto.size(), tasto);
}

// Both lists are checked in full whatever the caller reads: one bad entry
// anywhere empties both.
std::optional<std::pair<std::vector<Articolo>, std::vector<Passo>>> guidaLeggi(std::string_view documento,
                                                                                Sistema sistema,
                                                                                std::string_view lingua,
                                                                                std::string_view tasto) {
  try {
    auto radice = nlohmann::json::parse(documento);
    const bool inglese = lingua == "en";
    auto voce = [&](const nlohmann::json& e, bool articolo) {
      GuidaVoce v;
      v.id = guidaTesto(e, "id");
      if (auto s = e.find("sistemi"); s != e.end() && !s->is_null()) v.sistemi = s->get<std::vector<std::string>>();
      v.sezione = guidaFacoltativo(e, "sezione");
      v.ancora = guidaFacoltativo(e, "ancora");
      for (const char* l : {"it", "en"}) {
        const auto& t = e.at(l);
        guidaTesto(t, "titolo");
        if (articolo) {
          guidaTesto(t, "riassunto");
          t.at("paragrafi").get<std::vector<std::string>>();
        } else {
          guidaTesto(t, "testo");
        }
      }
      v.testi = e.at(inglese ? "en" : "it");
      return v;
    };
    auto tiene = [&](const GuidaVoce& v) {
      return !v.sistemi || std::find(v.sistemi->begin(), v.sistemi->end(), nomeSistema(sistema)) != v.sistemi->end();
    };
    std::vector<Articolo> a;
    for (const auto& e : radice.at("articoli").get_ref<const nlohmann::json::array_t&>()) {
      auto v = voce(e, true);
      if (!tiene(v)) continue;
      Articolo x{v.id, guidaTesto(v.testi, "titolo"), guidaTesto(v.testi, "riassunto"),
                 v.testi.at("paragrafi").get<std::vector<std::string>>()};
      guidaSostituisci(x.titolo, tasto);
      guidaSostituisci(x.riassunto, tasto);
      for (auto& p : x.paragrafi) guidaSostituisci(p, tasto);
      a.push_back(std::move(x));
    }
    std::vector<Passo> t;
    for (const auto& e : radice.at("tour").get_ref<const nlohmann::json::array_t&>()) {
      auto v = voce(e, false);
      if (!tiene(v)) continue;
      Passo x{v.id, v.sezione, v.ancora, guidaTesto(v.testi, "titolo"), guidaTesto(v.testi, "testo")};
      guidaSostituisci(x.titolo, tasto);
      guidaSostituisci(x.testo, tasto);
      t.push_back(std::move(x));
    }
    return std::pair{std::move(a), std::move(t)};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> guidaParole(std::string_view q) {
  std::vector<std::string> parole;
  std::string corrente;
  for (char c : q) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!corrente.empty()) parole.push_back(fondamenta::testo::piegaCompleta(corrente));
      corrente.clear();
    } else {
      corrente += c;
    }
  }
  if (!corrente.empty()) parole.push_back(fondamenta::testo::piegaCompleta(corrente));
  return parole;
}

}  // namespace

std::string_view nomeSistema(Sistema s) {
  switch (s) {
    case Sistema::macos: return "macos";
    case Sistema::windows: return "windows";
    case Sistema::suLinux: break;
  }
  return "linux";
}

std::vector<Articolo> articoli(std::string_view documento, Sistema sistema, std::string_view lingua,
                               std::string_view tasto) {
  auto r = guidaLeggi(documento, sistema, lingua, tasto);
  return r ? std::move(r->first) : std::vector<Articolo>{};
}

std::vector<Passo> tour(std::string_view documento, Sistema sistema, std::string_view lingua, std::string_view tasto) {
  auto r = guidaLeggi(documento, sistema, lingua, tasto);
  return r ? std::move(r->second) : std::vector<Passo>{};
}

std::vector<Articolo> cerca(std::string_view query, const std::vector<Articolo>& elenco) {
  const auto parole = guidaParole(query);
  if (parole.empty()) return elenco;
  std::vector<Articolo> titolo, resto;
  for (const auto& a : elenco) {
    std::string testo = a.titolo + "\n" + a.riassunto;
    for (const auto& p : a.paragrafi) testo += "\n" + p;
    const auto tutto = fondamenta::testo::piegaCompleta(testo);
    if (!std::all_of(parole.begin(), parole.end(), [&](const auto& p) { return tutto.find(p) != std::string::npos; }))
      continue;
    const auto t = fondamenta::testo::piegaCompleta(a.titolo);
    const bool nelTitolo =
        std::any_of(parole.begin(), parole.end(), [&](const auto& p) { return t.find(p) != std::string::npos; });
    (nelTitolo ? titolo : resto).push_back(a);
  }
  titolo.insert(titolo.end(), resto.begin(), resto.end());
  return titolo;
}

Rettangolo posizioneFumetto(const std::optional<Rettangolo>& evidenza, double w, double h, double W, double H,
                            double g, double m) {
  const double sx = m, sy = m, sX = W - m, sY = H - m;
  double x = 0, y = 0;
  if (!evidenza) {
    x = (W - w) / 2;
    y = (H - h) / 2;
  } else {
    const auto& r = *evidenza;
    const double minX = r.x, minY = r.y, maxX = r.x + r.larghezza, maxY = r.y + r.altezza;
    const double midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;
    if (maxX + g + w <= sX) {
      x = maxX + g, y = midY - h / 2;
    } else if (maxY + g + h <= sY) {
      x = midX - w / 2, y = maxY + g;
    } else if (minX - g - w >= sx) {
      x = minX - g - w, y = midY - h / 2;
    } else if (minY - g - h >= sy) {
      x = midX - w / 2, y = minY - g - h;
    } else {
      x = maxX - w - g, y = maxY - h - g;
    }
  }
  x = std::min(std::max(sx, sX - w), std::max(x, sx));
  y = std::min(std::max(sy, sY - h), std::max(y, sy));
  return {x, y, w, h};
}

std::string leggiDocumento(const std::filesystem::path& file) {
  fondamenta::FileInLettura in(file);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  return in.bad() ? std::string{} : s.str();
}

std::filesystem::path documentoInstallato() {
  std::error_code e;
  auto programma = std::filesystem::read_symlink("/proc/self/exe", e);
  if (e) return {};
  return programma.parent_path().parent_path() / "share" / "velanto" / "guida.json";
}

}  // namespace nucleo::Guida
