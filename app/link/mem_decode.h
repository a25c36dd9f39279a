// Decoding the records of a memory dump (pipe 1) into the memory images.
//
// Pure functions over byte buffers: no USB, no store, no lock.  Dates are
// local time (see BcdToTime).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/data/mem_images.h"
#include "app/link/protocol.h"

// A 32-byte memory summary (an Average record, or bytes 80..111 of a
// Standard record).
MemSummary DecodeSummary(const std::uint8_t* bytes);

// The time of a Standard reading: its hour, minute and second (BCD, time
// points at 3 bytes) on the date of the block's start (blockStartBcd, 6
// bytes, decoded as blockStart).  0 for an empty slot or a block without a
// start; a reading earlier than the start belongs to the next day.
std::int64_t ReadingTime(const std::uint8_t* time, const std::uint8_t* blockStartBcd,
                         std::int64_t blockStart);

// A 128-byte Standard record.
StdMemBlock DecodeStdRecord(const std::uint8_t* bytes);

// Decodes count records of the given size from data (count * size bytes)
// into a zero-filled scratch image.  Records beyond the image's capacity are
// passed over: the image keeps the first 24 blocks or 30 records.
void DecodeStdImage(const std::uint8_t* data, std::size_t count, StdMemImage& image);
void DecodeAveImage(const std::uint8_t* data, std::size_t count, AveMemImage& image);
