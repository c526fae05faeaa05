#include "base/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace base::sha256;

namespace {
std::span<const uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
}  // namespace

TEST(Sha256, KnownDigests) {
  struct Case { std::string message; const char* hex; } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_hex(digest(bytes(c.message))), c.hex) << c.message.size();
}

// Padding lands in one or two blocks depending on the tail length; feeding the same bytes
// in any pieces must give the one-shot digest.
TEST(Sha256, PiecesGiveTheSameDigest) {
  std::string message;
  for (int i = 0; i < 300; ++i) message.push_back(static_cast<char>('a' + i % 26));
  for (size_t length : {0, 55, 56, 63, 64, 65, 119, 120, 300}) {
    const std::string part = message.substr(0, length);
    const Digest whole = digest(bytes(part));
    for (size_t split : {size_t{0}, size_t{1}, length / 2, length}) {
      if (split > length) continue;
      Hasher hasher;
      hasher.update(bytes(part.substr(0, split)));
      hasher.update(bytes(part.substr(split)));
      EXPECT_EQ(hasher.finish(), whole) << "length=" << length << " split=" << split;
    }
  }
}

// A download arrives in pieces of whatever size the network gives: every FIPS 180-4 vector
// fed in steady pieces (some ending exactly on a 64-byte block boundary, some straddling it)
// must still give its published digest.
TEST(Sha256, VectorsFedInPieces) {
  struct Case { std::string message; const char* hex; } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {1, 3, 63, 64, 65, 128, 4096, 65536}) {
      Hasher hasher;
      for (size_t at = 0; at < c.message.size(); at += piece) {
        hasher.update(bytes(c.message.substr(at, piece)));
        hasher.update({});  // an empty read in between changes nothing
      }
      EXPECT_EQ(to_hex(hasher.finish()), c.hex) << "length=" << c.message.size() << " piece=" << piece;
    }
  }
}
