// Writing the three CSV data sets.
//
// Every line ends in CR LF on every platform, there is no byte-order mark
// and nothing follows the last line break. Figures are the display forms of
// the raw readings, each converted on its own (previous range state 1);
// dates and times are local time.
//
// Every write is checked: a writer returns 1 when everything reached the
// file's buffer and 0 when a write failed (errno then says why) or the data
// set cannot be written (an invalid block or setting). A record without a
// reading (raw -1.0) gets no line in a kind 1 file; its number is skipped,
// which a reader turns back into a gap record. Such records at the very end
// of a block have no later line to bring them back and are not restored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/data/mem_images.h"
#include "app/files/csv_data.h"

// "MM/DD/YYYY hh:mm:ss," of a calendar time in local time, with the comma
// that separates it from the next field. A time that cannot be converted
// gives "00/00/0000 -1:-1:-1,".
std::string FormatCsvDateTime(std::int64_t time);
// "hh:mm:ss" of a calendar time in local time ("-1:-1:-1" when it cannot be
// converted).
std::string FormatCsvTime(std::int64_t time);

// The pieces of a kind 1 file, for writers that put it out bit by bit (the
// recording journal): the four lines up to and including the record header,
// and the record lines of raws[0 .. count - 1] numbered from firstNumber
// (records without a reading get no line). Together they are what
// WriteRealBlockCsv writes for the same data.
void AppendRealBlockHead(std::string& out, std::int64_t startTime, std::int64_t stopTime,
                         int setting, int measInterval);
void AppendRealRecordLines(std::string& out, const float* raws, std::size_t count,
                           std::int64_t firstNumber, int setting);
// Where the Stop field of a kind 1 file starts: after the header line and
// the Start field, which has a fixed width. The field itself has the same
// width as Start, so it can be rewritten in place.
inline constexpr std::size_t kRealBlockStopOffset = kRealBlockHeader.size() + 2 + 20;
inline constexpr std::size_t kCsvDateTimeWidth = 19;  // without its comma

// The writers over the stores: each holds the store lock while it takes its
// copy of the data, not while it writes.
int WriteRealBlockCsv(std::FILE* file, int block);
int WriteStdMemCsv(std::FILE* file);
int WriteAveMemCsv(std::FILE* file);
// The writer of the kind; any other kind writes nothing and returns 0.
int WriteDataSetCsv(std::FILE* file, int kind, int block);

// A copy of a block of the real-time store, taken under the store lock;
// false when there is no such block.
bool CopyRealBlockData(int block, RealBlockData& out);

// The same over copies of the data.
int WriteRealBlockCsv(std::FILE* file, const RealBlockData& data);
int WriteStdMemCsv(std::FILE* file, const StdMemImage& image);
int WriteAveMemCsv(std::FILE* file, const AveMemImage& image);

// True when the data set of the kind exists and can be written: kind 3 and 4
// always, kind 1 for a valid block.
bool CanWriteDataSet(int kind, int block);
