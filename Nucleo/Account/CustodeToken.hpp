#pragma once
// Where the account's refresh token is kept, and the keychain item that keeps it.
#include <optional>
#include <string>

namespace nucleo {

class CustodeToken {
 public:
  virtual ~CustodeToken() = default;
  // The stored token; nothing when none is stored or it cannot be read.
  virtual std::optional<std::string> leggi() = 0;
  // Replaces the stored token; nothing deletes it. Never fails.
  virtual void scrivi(const std::optional<std::string>& token) = 0;
};

// One generic password (`servizio`, `account`) in the process's keychain. Keychain
// failures are swallowed: a token that cannot be read counts as none, and a failed
// write after the delete leaves none, which the account reads as signed out.
class PortachiaviAccount : public CustodeToken {
 public:
  static constexpr const char* kServizio = "velanto-account";
  static constexpr const char* kAccount = "velanto";

  PortachiaviAccount(std::string servizio = kServizio, std::string account = kAccount)
      : servizio_(std::move(servizio)), account_(std::move(account)) {}

  std::optional<std::string> leggi() override;
  void scrivi(const std::optional<std::string>& token) override;

  const std::string& servizio() const { return servizio_; }
  const std::string& account() const { return account_; }

 private:
  const std::string servizio_;
  const std::string account_;
};

}  // namespace nucleo
