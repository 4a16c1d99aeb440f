#pragma once
// Scrambling of outgoing bodies: XOR with one key of a table the scripts load, announced in
// the frame's flag word as (key index << 24) | (start offset << 16) | 2. This is wire
// compatibility with the game server, not encryption.
#include <cstdint>
#include <span>
#include <vector>

namespace Wexa::Brask {

using ProtoxsTable = std::vector<std::vector<uint8_t>>;

// Flag bit of a scrambled body.
inline constexpr uint32_t kScrambledFlag = 2;

// Reads a key table: 66 bytes not read, the key count N at offset 66, then N entries of a length
// byte and that many key bytes. Throws std::runtime_error for a table of 66 bytes or fewer, one
// that ends inside an entry, or one that holds a key of length 0.
ProtoxsTable ParseProtoxs(std::span<const uint8_t> bytes);

// Key index and start offset from two draws in [0, 1]: floor(r * (count - 1)).
uint32_t PickProtoxsIndex(float r, size_t count);

// XORs at most key.size() leading body bytes with the key, starting at key byte (cseq + c) mod K.
// Applying it twice gives the original bytes back.
void XorWithKey(std::span<uint8_t> body, std::span<const uint8_t> key, uint32_t cseq, uint32_t c);

// Scrambles a non-empty body with key k and offset c and answers its flag word.
uint32_t ScrambleBody(const ProtoxsTable& table, std::span<uint8_t> body, uint32_t cseq, uint32_t k, uint32_t c);

// The receiving side: undoes the scrambling that `flag` announces. Answers false (body left as
// it is) when the flag names a key the table does not hold.
bool DescrambleBody(const ProtoxsTable& table, std::span<uint8_t> body, uint32_t cseq, uint32_t flag);

}  // namespace Wexa::Brask
