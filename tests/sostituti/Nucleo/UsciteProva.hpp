#pragma once
// Outputs and players as tables, for the muting while dictating and its restore
// record: outputs by name with the elements whose mute or volume can be set,
// outputs that can be unplugged, writes that are refused; players that play
// here or elsewhere, answer or not. Every call is counted. Thread-safe.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Piattaforma/Audio/UsciteAudio.hpp"
#include "Piattaforma/Lettori/ComandiMusica.hpp"

namespace prova_uscite {

using piattaforma::ProprietaUscita;

struct UscitaFinta {
  bool presente = true;
  std::map<std::uint32_t, float> muto;    // settable mute elements and their values
  std::map<std::uint32_t, float> volume;  // settable volume elements and their values
  std::set<std::pair<ProprietaUscita, std::uint32_t>> rifiuta;  // writes refused
};

class UsciteProva : public piattaforma::UsciteAudio {
 public:
  mutable std::mutex m;
  std::optional<std::vector<piattaforma::ProcessoCheSuona>> suonano = std::vector<piattaforma::ProcessoCheSuona>{};
  std::optional<std::string> predefinita;
  std::map<std::string, UscitaFinta> uscite;
  bool silenziaRiesce = true;
  std::vector<std::vector<std::int32_t>> richiesteSilenzio;
  int appSilenziateAttive = 0;
  std::vector<std::string> scritture;  // "uid proprieta elemento valore"
  std::atomic<int> chiamate{0};
  struct Ascolto {
    fondamenta::Esecutore* e;
    std::function<void()> f;
  };
  std::map<std::uint64_t, Ascolto> ascolti;

  // Posts every device-list listener, as a device coming or going would.
  void cambiaDispositivi() {
    std::lock_guard l(m);
    for (auto& [id, a] : ascolti) a.e->accoda(a.f);
  }
  float valore(const std::string& uid, ProprietaUscita p, std::uint32_t e) {
    std::lock_guard l(m);
    auto& u = uscite.at(uid);
    return (p == ProprietaUscita::muto ? u.muto : u.volume).at(e);
  }

  std::optional<std::vector<piattaforma::ProcessoCheSuona>> processiCheSuonano() override {
    ++chiamate;
    std::lock_guard l(m);
    return suonano;
  }
  std::optional<std::string> uscitaPredefinita() override {
    ++chiamate;
    std::lock_guard l(m);
    return predefinita;
  }
  std::vector<std::uint32_t> proprietaRegolabili(ProprietaUscita p, const std::string& uid) override {
    ++chiamate;
    std::lock_guard l(m);
    auto* u = trova(uid);
    if (!u) return {};
    std::vector<std::uint32_t> r;
    for (auto& [e, v] : tabella(*u, p)) r.push_back(e);
    return r;
  }
  std::optional<float> leggi(ProprietaUscita p, const std::string& uid, std::uint32_t e) override {
    ++chiamate;
    std::lock_guard l(m);
    auto* u = trova(uid);
    if (!u) return std::nullopt;
    auto& t = tabella(*u, p);
    auto it = t.find(e);
    if (it == t.end()) return std::nullopt;
    return it->second;
  }
  bool imposta(ProprietaUscita p, const std::string& uid, std::uint32_t e, float v) override {
    ++chiamate;
    std::lock_guard l(m);
    auto* u = trova(uid);
    if (!u || u->rifiuta.contains({p, e})) return false;
    auto& t = tabella(*u, p);
    if (!t.contains(e)) return false;
    t[e] = v;
    scritture.push_back(uid + " " + std::string(piattaforma::testo(p)) + " " + std::to_string(e) + " " +
                        std::to_string(v));
    return true;
  }
  std::uint64_t osservaDispositivi(fondamenta::Esecutore& e, std::function<void()> f) override {
    std::lock_guard l(m);
    auto id = ascolti.size() + 1;
    ascolti[id] = Ascolto{&e, std::move(f)};
    return id;
  }
  void smettiDiOsservare(std::uint64_t id) override {
    std::lock_guard l(m);
    ascolti.erase(id);
  }
  std::unique_ptr<piattaforma::AppSilenziate> silenziaApp(const std::vector<std::int32_t>& pid) override {
    ++chiamate;
    std::lock_guard l(m);
    richiesteSilenzio.push_back(pid);
    if (pid.empty() || !silenziaRiesce) return nullptr;
    ++appSilenziateAttive;
    return std::make_unique<Maniglia>(*this);
  }

 private:
  struct Maniglia : piattaforma::AppSilenziate {
    explicit Maniglia(UsciteProva& u) : u(u) {}
    ~Maniglia() override { rilascia(); }
    void rilascia() override {
      if (fatto) return;
      fatto = true;
      std::lock_guard l(u.m);
      --u.appSilenziateAttive;
    }
    UsciteProva& u;
    bool fatto = false;
  };
  UscitaFinta* trova(const std::string& uid) {
    auto it = uscite.find(uid);
    return it == uscite.end() || !it->second.presente ? nullptr : &it->second;
  }
  static std::map<std::uint32_t, float>& tabella(UscitaFinta& u, ProprietaUscita p) {
    return p == ProprietaUscita::muto ? u.muto : u.volume;
  }
};

// Players: those that play (with their process id), their permission, whether
// they answer a pause; every pause and resume noted in order.
class ComandiProva : public piattaforma::ComandiMusica {
 public:
  std::mutex m;
  std::vector<std::pair<piattaforma::AppMusicale, std::int32_t>> suonano;
  std::map<std::string, piattaforma::PermessoComando> permessi;  // by bundleID; concesso when absent
  bool rispondePausa = true;
  std::vector<std::string> comandi;  // "pausa Nome", "riprendi Nome"

  std::vector<std::pair<piattaforma::AppMusicale, std::int32_t>> inRiproduzione() override {
    std::lock_guard l(m);
    return suonano;
  }
  piattaforma::PermessoComando permesso(const piattaforma::AppMusicale& a, bool) override {
    std::lock_guard l(m);
    auto it = permessi.find(a.bundleID);
    return it == permessi.end() ? piattaforma::PermessoComando::concesso : it->second;
  }
  bool pausa(const piattaforma::AppMusicale& a) override {
    std::lock_guard l(m);
    comandi.push_back("pausa " + a.nome);
    return rispondePausa;
  }
  void riprendi(const piattaforma::AppMusicale& a) override {
    std::lock_guard l(m);
    comandi.push_back("riprendi " + a.nome);
  }
};

}  // namespace prova_uscite
