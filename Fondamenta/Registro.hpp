#pragma once
// Logging with the system's subsystem and category names. User text goes through
// privato(): it prints as "<private>" so logs never carry what the user dictated.
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fondamenta {

enum class Livello { debug, info, notice, avviso, errore, fault };
const char* nomeLivello(Livello);

// The application's identifier: the log subsystem.
inline constexpr std::string_view kSottosistema = "com.morvalesolutions.velanto";

struct Privato {
  std::string_view valore;
};
inline Privato privato(std::string_view v) { return Privato{v}; }

struct RigaRegistro {
  Livello livello;
  std::string sottosistema;
  std::string categoria;
  std::string messaggio;
};

// Where records go. The default is journald when its socket exists, standard
// error otherwise; tests install a MemoriaRegistro.
class DestinazioneRegistro {
 public:
  virtual ~DestinazioneRegistro() = default;
  virtual void scrivi(const RigaRegistro&) = 0;
};

class MemoriaRegistro : public DestinazioneRegistro {
 public:
  void scrivi(const RigaRegistro& r) override;
  std::vector<RigaRegistro> righe() const;
  bool contiene(std::string_view frammento) const;
  void svuota();

 private:
  mutable std::mutex m_;
  std::vector<RigaRegistro> righe_;
};

// The system journal: every level but debug, which goes there only when asked
// for (VELANTO_REGISTRO=debug). `invia` sends one record with its syslog
// priority; the default is journald's socket.
class GiornaleRegistro : public DestinazioneRegistro {
 public:
  using Invio = std::function<void(int priorita, const RigaRegistro&)>;
  explicit GiornaleRegistro(Invio invia = {});
  void scrivi(const RigaRegistro&) override;

 private:
  Invio invia_;
};

// Replaces the destination for the whole process; returns the previous one.
std::shared_ptr<DestinazioneRegistro> installaDestinazioneRegistro(std::shared_ptr<DestinazioneRegistro>);
// Lowest level written to standard error (the journal takes info and up, and
// debug only when this is debug). VELANTO_REGISTRO=debug or =info lowers it.
void impostaLivelloMinimo(Livello);

class Registro {
 public:
  explicit Registro(std::string categoria, std::string sottosistema = std::string(kSottosistema))
      : categoria_(std::move(categoria)), sottosistema_(std::move(sottosistema)) {}

  template <class... A>
  void debug(fmt::format_string<A...> f, A&&... a) const {
    emetti(Livello::debug, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void info(fmt::format_string<A...> f, A&&... a) const {
    emetti(Livello::info, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void notice(fmt::format_string<A...> f, A&&... a) const {
    emetti(Livello::notice, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void avviso(fmt::format_string<A...> f, A&&... a) const {
    emetti(Livello::avviso, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void errore(fmt::format_string<A...> f, A&&... a) const {
    emetti(Livello::errore, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void fault(fmt::format_string<A...> f, A&&... a) const {
    emetti(Livello::fault, fmt::format(f, std::forward<A>(a)...));
  }

  void emetti(Livello, std::string messaggio) const;
  const std::string& categoria() const { return categoria_; }

 private:
  std::string categoria_;
  std::string sottosistema_;
};

}  // namespace fondamenta

template <>
struct fmt::formatter<fondamenta::Privato> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const fondamenta::Privato&, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format("<private>", ctx);
  }
};
