#pragma once
// Lists kept as a JSON array in a file of their own (the meetings' folders, the
// personal summary templates, the transforms), read item by item: an item a
// newer version wrote, or a damaged one, costs neither the others nor itself.
// It is not shown, and each write of the list carries it as it stands, after
// the others. A file whose text is not an array is kept aside before a write.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>
#include <vector>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"

namespace fondamenta::ElencoJson {

template <class T>
struct Letto {
  std::vector<T> voci;
  std::vector<nlohmann::json> illeggibili;  // as they stand in the file
};

// Each item through its from_json, whatever the file's length; a text that is
// not a JSON array throws ErroreJson.
template <class T>
Letto<T> leggi(std::string_view testo) {
  const auto j = Json::analizza(testo, LimitiJson::fileProprio());
  if (!j.is_array()) throw ErroreJson("non è un elenco");
  Letto<T> letto;
  for (const auto& e : j) {
    try {
      letto.voci.push_back(Json::decodifica<T>(e));
    } catch (const ErroreJson&) {
      letto.illeggibili.push_back(e);
    }
  }
  return letto;
}

// What the next write of the list in `file` must carry: the items of the file
// that do not read as T. None when there is no file; a file that is not an
// array is kept aside first (and carries none); one that cannot be read throws.
template <class T>
std::vector<nlohmann::json> daRiportare(const std::filesystem::path& file) {
  const auto testo = FileAtomico::leggiSePresente(file);
  if (!testo) return {};
  try {
    return leggi<T>(*testo).illeggibili;
  } catch (const ErroreJson&) {
    FileAtomico::spostaDaParte(file);
    return {};
  }
}

}  // namespace fondamenta::ElencoJson
