// The OXQ image information record.
#include "common/codec/oxmir_image_information.h"

#include <type_traits>

#include "common/codec/oxmir_byte_order.h"

namespace OXMIR {

namespace {

// The record's fields in file order; reading and writing walk the same list.
template <class Record, class Visit>
void VisitImageFields(Record& info, Visit visit) {
  // Each visit moves the byte pointer on by four, so this order is the file layout: nHeight,
  // visited sixth, occupies bytes 20 to 23.
  visit(info.dwVersion);
  visit(info.dwTransformation);
  visit(info.nArchitecture);
  visit(info.dwFormatType);
  visit(info.nWidth);
  visit(info.nHeight);
  visit(info.nBitsPerPixel);
  visit(info.dwReserved1);
  visit(info.dwSampling);
  for (auto& dwReserved : info.dwReserved2) {
    visit(dwReserved);
  }
  visit(info.nBlockDegree);
  for (auto& dwReserved : info.dwReserved3) {
    visit(dwReserved);
  }
}

}  // namespace

void IMAGE_INFORMATION::Read(const uint8_t* pBytes) {
  VisitImageFields(*this, [&pBytes](auto& field) {
    // The cast to the field's own type restores the sign of nArchitecture and nHeight: 0xFFFFFFFF
    // becomes -1, kImageGamma. The caller must supply all 68 bytes, as no length is checked.
    field = static_cast<std::remove_reference_t<decltype(field)>>(LoadLittleEndian32(pBytes));
    pBytes += 4;
  });
}

void IMAGE_INFORMATION::Write(uint8_t* pBytes) const {
  VisitImageFields(*this, [&pBytes](const auto& field) {
    StoreLittleEndian32(pBytes, static_cast<uint32_t>(field));
    pBytes += 4;
  });
}

}  // namespace OXMIR
