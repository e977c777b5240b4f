#pragma once
// Observable values and objects. A value notifies only on a real change; an object
// announces which field changed and lists its fields (name → JSON getter/setter) so
// a generic UI bridge can expose them without knowing the type.
//
// Meant for the main executor. Subscriptions are still safe to drop in any order:
// a token outliving its source, or a callback dropping itself while being called,
// is harmless.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace fondamenta {

// Subscription token: dropping it (or calling annulla) ends the subscription.
class Sottoscrizione {
 public:
  Sottoscrizione() = default;
  explicit Sottoscrizione(std::function<void()> annulla) : annulla_(std::move(annulla)) {}
  Sottoscrizione(Sottoscrizione&& o) noexcept : annulla_(std::exchange(o.annulla_, nullptr)) {}
  Sottoscrizione& operator=(Sottoscrizione&& o) noexcept {
    if (this != &o) {
      annulla();
      annulla_ = std::exchange(o.annulla_, nullptr);
    }
    return *this;
  }
  Sottoscrizione(const Sottoscrizione&) = delete;
  Sottoscrizione& operator=(const Sottoscrizione&) = delete;
  ~Sottoscrizione() { annulla(); }

  void annulla() {
    if (auto f = std::exchange(annulla_, nullptr)) f();
  }
  bool attiva() const { return static_cast<bool>(annulla_); }

 private:
  std::function<void()> annulla_;
};

// A list of callbacks. Emitting calls a snapshot of them, skipping any dropped meanwhile;
// callbacks run on the emitting thread, outside the lock.
template <class... Argomenti>
class Segnale {
 public:
  using Funzione = std::function<void(Argomenti...)>;

  Segnale() = default;
  Segnale(const Segnale&) = delete;
  Segnale& operator=(const Segnale&) = delete;

  [[nodiscard]] Sottoscrizione collega(Funzione f) {
    std::lock_guard lock(stato_->m);
    const auto id = ++stato_->ultimo;
    stato_->voci.push_back({id, std::make_shared<Funzione>(std::move(f))});
    return Sottoscrizione([debole = std::weak_ptr<Stato>(stato_), id] {
      if (auto s = debole.lock()) {
        std::lock_guard lock(s->m);
        std::erase_if(s->voci, [id](const Voce& v) { return v.id == id; });
      }
    });
  }

  void emetti(Argomenti... a) const {
    std::vector<Voce> copia;
    {
      std::lock_guard lock(stato_->m);
      copia = stato_->voci;
    }
    for (const auto& v : copia) {
      if (ancoraCollegata(v.id)) (*v.funzione)(a...);
    }
  }

  bool vuoto() const {
    std::lock_guard lock(stato_->m);
    return stato_->voci.empty();
  }

 private:
  struct Voce {
    std::uint64_t id;
    std::shared_ptr<Funzione> funzione;
  };
  struct Stato {
    std::mutex m;
    std::uint64_t ultimo = 0;
    std::vector<Voce> voci;
  };

  bool ancoraCollegata(std::uint64_t id) const {
    std::lock_guard lock(stato_->m);
    for (const auto& v : stato_->voci)
      if (v.id == id) return true;
    return false;
  }

  std::shared_ptr<Stato> stato_ = std::make_shared<Stato>();
};

// A value that tells its observers when it really changes (operator==).
template <class T>
class Osservabile {
 public:
  Osservabile() = default;
  explicit Osservabile(T iniziale) : valore_(std::move(iniziale)) {}
  Osservabile(const Osservabile&) = delete;
  Osservabile& operator=(const Osservabile&) = delete;

  const T& valore() const { return valore_; }

  // Returns whether the value changed (and observers were told).
  bool imposta(T nuovo) {
    if (valore_ == nuovo) return false;
    valore_ = std::move(nuovo);
    cambiato_.emetti(valore_);
    return true;
  }

  [[nodiscard]] Sottoscrizione osserva(std::function<void(const T&)> f) { return cambiato_.collega(std::move(f)); }

 private:
  T valore_{};
  Segnale<const T&> cambiato_;
};

// A field seen by the UI bridge. An empty `scrivi` means read-only.
struct CampoOsservabile {
  std::string nome;
  std::function<nlohmann::json()> leggi;
  std::function<void(const nlohmann::json&)> scrivi;
};

// Base of the observable classes: `cambiato` carries the name of the changed field.
class OggettoOsservabile {
 public:
  OggettoOsservabile() = default;
  OggettoOsservabile(const OggettoOsservabile&) = delete;
  OggettoOsservabile& operator=(const OggettoOsservabile&) = delete;
  virtual ~OggettoOsservabile() = default;

  Segnale<const std::string&> cambiato;

  const std::vector<CampoOsservabile>& campi() const { return campi_; }

  const CampoOsservabile* campo(std::string_view nome) const {
    for (const auto& c : campi_)
      if (c.nome == nome) return &c;
    return nullptr;
  }

  nlohmann::json leggiCampo(std::string_view nome) const { return trova(nome).leggi(); }

  // Sets a field from the bridge; a wrong type, an unknown or read-only field is an Errore.
  void scriviCampo(std::string_view nome, const nlohmann::json& valore) {
    const auto& c = trova(nome);
    if (!c.scrivi) throw Errore("Il campo «" + c.nome + "» è di sola lettura.");
    try {
      c.scrivi(valore);
    } catch (const nlohmann::json::exception&) {
      throw Errore("Valore non valido per il campo «" + c.nome + "».");
    }
  }

 protected:
  // Exposes an Osservabile member under `nome`; its changes emit `cambiato(nome)`.
  template <class T>
  void registraCampo(std::string nome, Osservabile<T>& o, bool scrivibile = true) {
    CampoOsservabile c;
    c.nome = nome;
    c.leggi = [&o] { return nlohmann::json(o.valore()); };
    if (scrivibile) c.scrivi = [&o](const nlohmann::json& j) { o.imposta(j.get<T>()); };
    collegamenti_.push_back(o.osserva([this, nome](const T&) { cambiato.emetti(nome); }));
    registraCampo(std::move(c));
  }

  // A computed field: the owner calls notificaCambio when it changes.
  void registraCampo(CampoOsservabile c) {
    if (campo(c.nome)) throw Errore("Campo «" + c.nome + "» registrato due volte.");
    campi_.push_back(std::move(c));
  }

  void notificaCambio(const std::string& nome) const { cambiato.emetti(nome); }

 private:
  const CampoOsservabile& trova(std::string_view nome) const {
    if (auto c = campo(nome)) return *c;
    throw Errore("Campo sconosciuto: «" + std::string(nome) + "».");
  }

  std::vector<CampoOsservabile> campi_;
  std::vector<Sottoscrizione> collegamenti_;
};

}  // namespace fondamenta
