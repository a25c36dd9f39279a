// Reading the three CSV data sets back.
//
// The readers are forgiving about everything the writer never produces and
// strict about the header, the unit codes and the dates. A file that fails
// anywhere changes nothing: each reader parses the whole file first and
// only then touches the store, in one hold of the store lock.
//
// Rejected, besides a wrong header, unit or date: a date-time or time of day
// that is no real local time, a kind 3 file with more than 24 blocks, more
// than 10 records in a block or a record line before the first block line,
// a kind 4 file with more than 30 records, a kind 1 file whose record
// numbers ask for more than kMaxRestoredGaps gap records or more than
// kMaxRestoredRecords records in all, and a file that cannot be read.
#pragma once

#include <cstdio>
#include <string>

#include "app/data/mem_images.h"
#include "app/files/csv_data.h"
#include "app/files/csv_lines.h"

// Why a file was rejected: the line (from 1, as CsvLineReader counts them)
// and what was wrong with it, in words for the operator.
struct CsvRejection {
    int line = 0;
    std::string what;
};

// "line <n>: <what>".
std::string DescribeRejection(const CsvRejection& rejection);

// Parsing alone, into the caller's data; true when the file was accepted.
// The output is complete only when true is returned; otherwise why, when
// given, says where and why the file was rejected.
bool ParseRealBlockCsv(CsvLineReader& lines, RealBlockData& out, CsvRejection* why = nullptr);
bool ParseStdMemCsv(CsvLineReader& lines, StdMemImage& out, CsvRejection* why = nullptr);
bool ParseAveMemCsv(CsvLineReader& lines, AveMemImage& out, CsvRejection* why = nullptr);

// The readers over an open file: 1 when the data set was restored, 0 when
// the file was rejected (the stores are then unchanged). Kind 1 adds the
// restored block at index 0 (replacing an earlier restored block) with its
// published count set; kinds 3 and 4 replace the image (the saved flags are
// the caller's).
int ReadRealBlockCsv(std::FILE* file);
int ReadStdMemCsv(std::FILE* file);
int ReadAveMemCsv(std::FILE* file);
// The reader of the kind; any other kind reads nothing and returns 0. why,
// when given, says where and why a file was rejected.
int ReadDataSetCsv(std::FILE* file, int kind, CsvRejection* why = nullptr);
