#pragma once
// The token ids of a CTC model's output alphabet for a text: the BPE
// tokenizer of a CTC model folder's tokenizer.json, with and without the
// leading word marker. Immutable; holders share one instance.
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Sonetrakit/Ctc/BpeTokenizer.hpp"

namespace sonetrakit {

class CtcTokenizer {
 public:
  class Error : public fondamenta::Errore {
   public:
    enum class Kind { tokenizerNotFound, missingFile, initializationFailed, applicationSupportNotFound };
    static Error tokenizerNotFound(const std::filesystem::path& folder);
    static Error missingFile(const std::string& name, const std::filesystem::path& folder);
    static Error initializationFailed(std::exception_ptr underlying);
    static Error applicationSupportNotFound();
    Kind kind() const { return kind_; }
    // The BPE tokenizer's (or the reader's) error of initializationFailed.
    std::exception_ptr underlying() const { return underlying_; }

   private:
    Error(Kind kind, std::string description, std::exception_ptr underlying = nullptr);
    Kind kind_;
    std::exception_ptr underlying_;
  };

  // The ctc110m variant's default folder; creates nothing.
  static std::filesystem::path defaultModelDirectory();
  static std::shared_ptr<const CtcTokenizer> load(const std::filesystem::path& folder);
  static std::shared_ptr<const CtcTokenizer> loadDefault();

  explicit CtcTokenizer(BpeTokenizer bpe) : bpeTokenizer(std::move(bpe)) {}

  std::vector<int> encode(std::string_view text) const { return bpeTokenizer.encode(text, true); }
  std::vector<int> encodeWithoutLeadingMarker(std::string_view text) const { return bpeTokenizer.encode(text, false); }
  // The marked encoding, then the unmarked one when it differs.
  std::vector<std::vector<int>> encodeVariants(std::string_view text) const;

  const BpeTokenizer bpeTokenizer;
};

}  // namespace sonetrakit
