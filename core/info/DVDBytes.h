#pragma once
// Big-endian reads from an IFO record that never leave it: a field that does
// not lie wholly inside the record reads as 0.
#include <cstdint>
#include <vector>

namespace CDVD {

class CRecordView {
public:
  CRecordView(const std::vector<uint8_t>& bytes, uint32_t length)
      : m_bytes(bytes.data()), m_length(bytes.empty() ? 0 : length) {}

  uint32_t Length() const { return m_length; }
  bool Empty() const { return m_length == 0; }
  // True when `count` bytes from `offset` lie inside the record.
  bool Has(uint64_t offset, uint64_t count) const { return offset + count <= m_length; }
  const uint8_t* At(uint32_t offset) const { return m_bytes + offset; }  // after Has
  uint8_t U8(uint64_t offset) const { return Has(offset, 1) ? m_bytes[offset] : 0; }
  uint16_t U16(uint64_t offset) const {
    return Has(offset, 2) ? static_cast<uint16_t>(m_bytes[offset] << 8 | m_bytes[offset + 1]) : 0;
  }
  uint32_t U32(uint64_t offset) const {
    if (!Has(offset, 4)) return 0;
    const uint8_t* p = m_bytes + offset;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  }

private:
  const uint8_t* m_bytes;
  uint32_t m_length;
};

}  // namespace CDVD
