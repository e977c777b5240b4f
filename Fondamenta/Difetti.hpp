#pragma once
// The user-defaults store: typed keys with a default, values in one JSON object,
// a notice per key when its value really changes. DifettiFile keeps them in
// $XDG_CONFIG_HOME/Velanto/impostazioni.json; DifettiMemoria is the same store
// without a file, for tests.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Fondamenta/Osservabile.hpp"

namespace fondamenta {

template <class T>
concept TipoDifetto = std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
    std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::string>> || std::is_same_v<T, nlohmann::json>;

template <TipoDifetto T>
struct Chiave {
  std::string nome;
  T predefinito{};
};

class Difetti {
 public:
  Difetti() = default;
  Difetti(const Difetti&) = delete;
  Difetti& operator=(const Difetti&) = delete;
  virtual ~Difetti() = default;

  // The stored value, or the key's default when absent or of another type.
  template <TipoDifetto T>
  T valore(const Chiave<T>& k) const {
    auto v = grezzo(k.nome);
    if (!v) return k.predefinito;
    auto letto = converti<T>(*v);
    return letto ? std::move(*letto) : k.predefinito;
  }

  template <TipoDifetto T>
  void imposta(const Chiave<T>& k, const T& v) {
    cambia(k.nome, nlohmann::json(v));
  }

  // Back to the default.
  void rimuovi(std::string_view nome) { cambia(std::string(nome), std::nullopt); }
  bool contiene(std::string_view nome) const { return grezzo(nome).has_value(); }

  // Called on the thread that made the change, after it is stored.
  [[nodiscard]] Sottoscrizione osserva(std::string_view nome, std::function<void()> f);
  template <TipoDifetto T>
  [[nodiscard]] Sottoscrizione osserva(const Chiave<T>& k, std::type_identity_t<std::function<void(const T&)>> f) {
    return osserva(k.nome, [this, k, f = std::move(f)] { f(valore(k)); });
  }

  // Makes every change so far durable; throws ErroreFile when the store cannot be written.
  virtual void salva() {}
  // Why the changes are not all in the store's file (its last write failed), or none.
  virtual std::optional<std::string> nonSalvato() const { return std::nullopt; }
  // Called when nonSalvato() changes, on the thread that made the change or the save.
  [[nodiscard]] Sottoscrizione osservaSalvataggio(std::function<void()> f) { return salvataggio_.collega(std::move(f)); }

  // A copy of every stored value.
  nlohmann::json tutto() const;

 protected:
  // Called with the lock held after the values changed; writes them out.
  virtual void persisti(const nlohmann::json& valori) { (void)valori; }
  void sostituisciTutto(nlohmann::json valori);
  std::mutex& mutex() const { return m_; }
  const nlohmann::json& valori() const { return valori_; }
  // With the lock held: nonSalvato() has changed. Told once the lock is released.
  void salvataggioCambiato() { salvataggioCambiato_ = true; }
  // Without the lock: tells the observers when it was marked meanwhile.
  void annunciaSalvataggio();

 private:
  std::optional<nlohmann::json> grezzo(std::string_view nome) const;
  void cambia(const std::string& nome, std::optional<nlohmann::json> nuovo);

  template <class T>
  static std::optional<T> converti(const nlohmann::json& v) {
    if constexpr (std::is_same_v<T, bool>) {
      if (v.is_boolean()) return v.get<bool>();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX))
        return v.get<std::int64_t>();
    } else if constexpr (std::is_same_v<T, double>) {
      if (v.is_number()) return v.get<double>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (v.is_string()) return v.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      if (v.is_array() && std::all_of(v.begin(), v.end(), [](const auto& e) { return e.is_string(); }))
        return v.get<std::vector<std::string>>();
    } else {
      return v;
    }
    return std::nullopt;
  }

  mutable std::mutex m_;
  nlohmann::json valori_ = nlohmann::json::object();
  std::map<std::string, std::unique_ptr<Segnale<>>, std::less<>> segnali_;
  Segnale<> salvataggio_;
  bool salvataggioCambiato_ = false;  // under m_
};

class DifettiMemoria : public Difetti {
 public:
  explicit DifettiMemoria(nlohmann::json iniziali = nlohmann::json::object());
};

class DifettiFile : public Difetti {
 public:
  // $XDG_CONFIG_HOME/Velanto/impostazioni.json
  static std::filesystem::path percorsoPredefinito();

  // Reads the file; an unreadable or malformed one is logged, moved aside and
  // replaced by the defaults. Each change is written at once (0600, atomically).
  explicit DifettiFile(std::filesystem::path percorso = percorsoPredefinito());
  ~DifettiFile() override;

  void salva() override;
  std::optional<std::string> nonSalvato() const override;
  const std::filesystem::path& percorso() const { return percorso_; }

 protected:
  void persisti(const nlohmann::json& valori) override;

 private:
  void scrivi(const nlohmann::json& valori);
  void segnaNonSalvato(std::optional<std::string> motivo);

  std::filesystem::path percorso_;
  bool daScrivere_ = false;  // the last write failed: salva() and the destructor retry
  std::optional<std::string> nonSalvato_;  // why, under the lock
  bool bloccato_ = false;    // an unreadable file could not be moved aside: never overwrite it
};

}  // namespace fondamenta
