#include "literal_brotli.hpp"

#include <array>

namespace morlix::shell {
namespace {

class BitWriter {
 public:
  void put(std::uint64_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i) {
      if (used_ == 0) out_.push_back(0);
      out_.back() = static_cast<std::uint8_t>(out_.back() | (((value >> i) & 1u) << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
  unsigned used_ = 0;
};

struct InsertCode {
  std::uint32_t base;
  unsigned extra_bits;
};
constexpr std::array<InsertCode, 24> kInsertCodes = {{
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},     {5, 0},     {6, 1},     {8, 1},
    {10, 2},  {14, 2},  {18, 3},  {26, 3},  {34, 4},    {50, 4},    {66, 5},    {98, 5},
    {130, 6}, {194, 7}, {322, 8}, {578, 9}, {1090, 10}, {2114, 12}, {6210, 14}, {22594, 24},
}};

std::uint8_t reversed(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

// Single-symbol ("simple", one symbol) prefix code: reading a symbol then takes no bits.
void single_symbol_code(BitWriter& w, unsigned symbol, unsigned alphabet_bits) {
  w.put(1, 2);  // simple prefix code
  w.put(0, 2);  // one symbol
  w.put(symbol, alphabet_bits);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> literal_brotli_stream(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  const InsertCode& longest = kInsertCodes.back();
  if (n == 0 || n > longest.base + ((std::size_t{1} << longest.extra_bits) - 1)) {
    return std::nullopt;
  }
  unsigned nibbles = 4;
  while (nibbles < 6 && ((n - 1) >> (4 * nibbles)) != 0) ++nibbles;

  // One command inserts every byte; the meta-block ends there, so its copy length and distance
  // are never used.
  std::size_t code = 0;
  while (code + 1 < kInsertCodes.size() && kInsertCodes[code + 1].base <= n) ++code;
  const unsigned cell = code < 8 ? 0u : code < 16 ? 256u : 448u;
  const unsigned command = cell + static_cast<unsigned>((code & 7) << 3);  // copy length code 0

  BitWriter w;
  w.put(0b1011, 4);  // window: 22 bits
  w.put(1, 1);       // last meta-block
  w.put(0, 1);       // not empty
  w.put(nibbles - 4, 2);
  w.put(n - 1, 4 * nibbles);
  w.put(0, 1);  // one literal block type
  w.put(0, 1);  // one insert-and-copy block type
  w.put(0, 1);  // one distance block type
  w.put(0, 2);  // NPOSTFIX
  w.put(0, 4);  // NDIRECT
  w.put(0, 2);  // literal context mode
  w.put(0, 1);  // one literal prefix code
  w.put(0, 1);  // one distance prefix code

  // Literal code: all 256 symbols with length 8. The code-length code has the one symbol 8, so
  // the 256 lengths themselves take no bits. Code-length code lengths come in the fixed order
  // 1,2,3,4,0,5,17,6,16,7,8,...; only the entry for 8 (the 11th) is non-zero.
  w.put(0, 2);  // complex prefix code, nothing skipped
  for (int i = 0; i < 18; ++i) {
    if (i == 10) {
      w.put(0b0111, 4);  // length 1
    } else {
      w.put(0b00, 2);  // length 0
    }
  }
  single_symbol_code(w, command, 10);  // insert-and-copy alphabet: 704 symbols
  single_symbol_code(w, 0, 6);         // distance alphabet: 64 symbols

  w.put(n - kInsertCodes[code].base, kInsertCodes[code].extra_bits);
  for (std::uint8_t b : data) w.put(reversed(b), 8);
  return w.take();
}

}  // namespace morlix::shell
