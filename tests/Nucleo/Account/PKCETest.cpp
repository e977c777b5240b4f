// Proof key values against RFC 7636 and FIPS 180-4, and the machine fingerprint
// read from a machine-id file of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "Nucleo/Account/PKCE.hpp"

using namespace nucleo;

namespace {

// The star also accepts an empty text, so the lengths have to be checked apart.
const std::regex kBase64url("^[A-Za-z0-9_-]*$");

// Gives a test its own folder, so the machine-id of the computer running it plays no part.
struct FileMacchina : ::testing::Test {
  std::filesystem::path cartella = std::filesystem::temp_directory_path() / ("velanto-macchina-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(cartella); }
  void TearDown() override { std::filesystem::remove_all(cartella); }
  std::filesystem::path scrivi(const std::string& contenuto) {
    auto f = cartella / "machine-id";
    // The stream is a temporary: it is closed at the end of the statement, so the text is on file
    // before the path is returned. Truncating lets a test write one case after another to the same
    // path.
    std::ofstream(f, std::ios::binary | std::ios::trunc) << contenuto;
    return f;
  }
};

}  // namespace

TEST(PKCE, TheExampleVerifierOfRfc7636GivesItsChallenge) {
  EXPECT_EQ(PKCE::challengePer("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(PKCE, FreshValuesHaveTheirLengthsTheUrlAlphabetAndNeverRepeat) {
  auto a = PKCE::nuovo();
  auto b = PKCE::nuovo();
  for (const auto* p : {&a, &b}) {
    // Without padding, 32 bytes take 43 digits (256 bits over 6, rounded up) and 16 bytes take 22.
    // The challenge has 43 because a SHA-256 digest is 32 bytes long.
    EXPECT_EQ(p->verifier.size(), 43u);
    EXPECT_EQ(p->challenge.size(), 43u);
    EXPECT_EQ(p->state.size(), 22u);
    for (const auto& s : {p->verifier, p->challenge, p->state}) EXPECT_TRUE(std::regex_match(s, kBase64url)) << s;
    EXPECT_EQ(p->challenge, PKCE::challengePer(p->verifier));
  }
  EXPECT_NE(a.verifier, b.verifier);
  EXPECT_NE(a.challenge, b.challenge);
  EXPECT_NE(a.state, b.state);
}

TEST(PKCE, HexOfTheDigestOfAbcIsTheFipsExample) {
  EXPECT_EQ(esadecimaleSHA256(piattaforma::Crittografia::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PKCE, Base64urlDropsPaddingAndUsesTheUrlDigits) {
  using piattaforma::Crittografia::base64url;
  EXPECT_EQ(base64url(""), "");
  EXPECT_EQ(base64url("f"), "Zg");
  EXPECT_EQ(base64url("fo"), "Zm8");
  EXPECT_EQ(base64url("foo"), "Zm9v");
  // The 24 bits split into 62, 63, 62, 63, the two digits where this alphabet differs from plain
  // base64, which would give "+/+/".
  EXPECT_EQ(base64url("\xfb\xff\xbf"), "-_-_");
}

TEST_F(FileMacchina, TheMachineIdBecomesAnUpperCaseUuidAndAStableFingerprint) {
  auto f = scrivi("3f2504e04f8911d39a0c0305e82c3301\n");
  auto uuid = ImprontaComputer::uuidPiattaforma(f);
  // An ASSERT, because the value is dereferenced on the next line.
  ASSERT_EQ(uuid, "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  auto impronta = ImprontaComputer::impronta(*uuid);
  // The exact value is pinned, so a change in how the fingerprint is derived fails here.
  EXPECT_EQ(impronta, "e56ab29126e8a973dadd41f70447521d55b03ac74c687d18ce6c88c58fb45208");
  EXPECT_TRUE(std::regex_match(impronta, std::regex("^[0-9a-f]{64}$")));
  EXPECT_EQ(ImprontaComputer::impronta(*ImprontaComputer::uuidPiattaforma(f)), impronta);
}

TEST_F(FileMacchina, AMissingOrMalformedMachineIdGivesNoFingerprint) {
  EXPECT_EQ(ImprontaComputer::uuidPiattaforma(cartella / "assente"), std::nullopt);
  EXPECT_EQ(ImprontaComputer::uuidPiattaforma(cartella), std::nullopt);  // a folder
  // Among these are ids of 31 and 33 digits and one of 32 that ends in letters outside
  // hexadecimal: both the length and the digits are checked.
  for (const std::string& bad : std::vector<std::string>{"", "\n", "uninitialized\n", "3f2504e04f8911d39a0c0305e82c330\n",
                                "3f2504e04f8911d39a0c0305e82c33011\n", "3f2504e04f8911d39a0c0305e82c33zz\n",
                                "00000000000000000000000000000000\n", std::string(4096, 'a')})
    EXPECT_EQ(ImprontaComputer::uuidPiattaforma(scrivi(bad)), std::nullopt) << bad.substr(0, 40);
  // Without the line end the id is still read.
  EXPECT_EQ(ImprontaComputer::uuidPiattaforma(scrivi("3f2504e04f8911d39a0c0305e82c3301")),
            "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
}
