#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>

namespace fg {

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, most significant
// bit first, starting from 0) of `size` bytes. With carry-less multiplication
// (PCLMULQDQ) where the processor has it: libogg's own, a table lookup per
// byte, is a good part of splitting an hour of a call.
uint32_t oggChecksum(const uint8_t* data, size_t size);

// ogg_sync_pageout() of libogg, to the letter, but checking each page with
// oggChecksum(): 1 with a whole page whose checksum holds in `page`, 0 when
// more bytes are needed, -1 once when bytes were skipped to find the next
// page. The state is libogg's, filled through ogg_sync_buffer() and
// ogg_sync_wrote() as usual.
int oggPageOut(ogg_sync_state& sync, ogg_page& page);

} // namespace fg
