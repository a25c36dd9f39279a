/*
 * Turns measurement data into the three CSV forms, from the stores or from data the caller holds.
 * The store writers copy under the lock and pass the copy to the writer over data, which checks
 * the settings, sends its text through a local CsvSink and returns what Finish reports.
 * AppendRealBlockHead and AppendRealRecordLines build the kind 1 text in a string instead, for
 * output in pieces.
 */
#include "app/files/csv_writer.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "app/data/calendar_time.h"
#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"

namespace {

// The display form of a raw reading, converted on its own.
std::string_view FigureText(float raw, int setting, char (&text)[32]) {
    // The returned view points into the caller's text and lasts as long as that buffer. A negative
    // result of Format gives an empty text, and one that did not fit is cut to 31 characters.
    CMeasValue value;
    value.FromRaw(raw, setting);
    int n = value.Format(text, sizeof(text));
    if (n < 0) n = 0;
    if (static_cast<std::size_t>(n) >= sizeof(text)) n = sizeof(text) - 1;
    return std::string_view(text, static_cast<std::size_t>(n));
}

void AppendInt(std::string& out, std::int64_t v) {
    char tmp[24];
    const int n = std::snprintf(tmp, sizeof(tmp), "%lld", static_cast<long long>(v));
    out.append(tmp, static_cast<std::size_t>(n));
}

// Collects the output in a buffer and hands it to the file in large pieces,
// remembering the first failed write.
class CsvSink {
public:
    // The file stays the caller's to close. Nothing drains on destruction, so what is still
    // buffered is lost unless Finish is called. The 64 KiB buffer is part of the object, so a
    // local sink takes it from the stack.
    explicit CsvSink(std::FILE* file) : file_(file) {}
    CsvSink(const CsvSink&) = delete;
    CsvSink& operator=(const CsvSink&) = delete;

    void Put(std::string_view text) {
        if (text.empty()) return;
        // Draining first keeps the output in order: with 65530 bytes used, a text of 10 goes to
        // the start of the emptied buffer. A text larger than the whole buffer is then written
        // directly.
        if (text.size() > sizeof(buf_) - used_) Drain();
        if (text.size() > sizeof(buf_)) {
            Write(text.data(), text.size());
            return;
        }
        std::memcpy(buf_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    void Put(char c) {
        if (used_ == sizeof(buf_)) Drain();
        buf_[used_++] = c;
    }
    void PutInt(std::int64_t v) {
        char tmp[24];
        char* end = tmp + sizeof(tmp);
        char* p = end;
        // The magnitude is taken in unsigned arithmetic, because the lowest 64-bit value has no
        // positive counterpart. Digits fill tmp from the end: -45 stores '5', '4' and then '-',
        // and the do loop gives 0 its one digit.
        std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) *--p = '-';
        Put(std::string_view(p, static_cast<std::size_t>(end - p)));
    }
    void Break() { Put(kCsvLineBreak); }
    void Figure(float raw, int setting) {
        char text[32];
        Put(FigureText(raw, setting, text));
    }
    void Unit(int setting) {
        Put('"');
        Put(kUnitCodes[kMeasSettings[setting].unitIndex]);
        Put('"');
    }

    // Hands the rest to the file; 1 when every write succeeded.
    int Finish() {
        // Nothing is flushed here, so an error that appears when the FILE itself is flushed or
        // closed is not part of the result.
        Drain();
        return ok_ ? 1 : 0;
    }

private:
    void Drain() {
        Write(buf_, used_);
        used_ = 0;
    }
    void Write(const char* data, std::size_t size) {
        // After the first failure the rest is dropped, so a later write cannot replace the errno
        // of the first one.
        if (!ok_ || size == 0) return;
        if (std::fwrite(data, 1, size, file_) != size) {
            if (errno == 0) errno = EIO;
            ok_ = false;
        }
    }

    std::FILE* file_;
    char buf_[1 << 16];
    std::size_t used_ = 0;
    bool ok_ = true;
};

void Put2(char*& p, int v) {
    // Two digits at least, like "%02d"; negative and large values in full.
    char tmp[16];
    int n = std::snprintf(tmp, sizeof(tmp), "%02d", v);
    std::memcpy(p, tmp, static_cast<std::size_t>(n));
    p += n;
}

bool ValidSetting(int s) {
    return s >= 0 && s < kSettingCount;
}

}  // namespace

std::string FormatCsvDateTime(std::int64_t time) {
    std::tm tm{};
    // These values are printed as they stand when LocalFields fails. Both that form and a date
    // with a four-digit year come to 20 characters with the comma, the width kRealBlockStopOffset
    // counts on.
    int mo = 0, d = 0, y = 0, h = -1, mi = -1, s = -1;
    if (LocalFields(time, tm)) {
        mo = tm.tm_mon + 1;
        d = tm.tm_mday;
        y = tm.tm_year + 1900;
        h = tm.tm_hour;
        mi = tm.tm_min;
        s = tm.tm_sec;
    }
    char buf[64];
    int n = std::snprintf(buf, sizeof(buf), "%02d/%02d/%04d %02d:%02d:%02d,", mo, d, y, h, mi, s);
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string FormatCsvTime(std::int64_t time) {
    std::tm tm{};
    int h = -1, mi = -1, s = -1;
    if (LocalFields(time, tm)) {
        h = tm.tm_hour;
        mi = tm.tm_min;
        s = tm.tm_sec;
    }
    char buf[48];
    char* p = buf;
    Put2(p, h);
    *p++ = ':';
    Put2(p, mi);
    *p++ = ':';
    Put2(p, s);
    return std::string(buf, static_cast<std::size_t>(p - buf));
}

void AppendRealBlockHead(std::string& out, std::int64_t startTime, std::int64_t stopTime,
                         int setting, int measInterval) {
    // The fallback keeps the table index below in range and still gives a complete head, whereas
    // WriteRealBlockCsv returns 0 for such a setting. For a valid setting both must give the same
    // bytes, so a change to one belongs in the other.
    if (!ValidSetting(setting)) setting = 0;
    out += kRealBlockHeader;
    out += kCsvLineBreak;
    out += FormatCsvDateTime(startTime);
    out += FormatCsvDateTime(stopTime);
    out += '"';
    out += kUnitCodes[kMeasSettings[setting].unitIndex];
    out += "\",";
    AppendInt(out, measInterval);
    out += kCsvLineBreak;
    out += kCsvLineBreak;
    out += kRealRecordHeader;
    out += kCsvLineBreak;
}

void AppendRealRecordLines(std::string& out, const float* raws, std::size_t count,
                           std::int64_t firstNumber, int setting) {
    if (!ValidSetting(setting)) return;
    char text[32];
    // With firstNumber 101 and raws 2, -1, 3 the lines are numbered 101 and 103.
    for (std::size_t i = 0; i < count; ++i) {
        if (raws[i] == -1.0f) continue;  // no reading: its number is skipped
        AppendInt(out, firstNumber + static_cast<std::int64_t>(i));
        out += ',';
        out += FigureText(raws[i], setting, text);
        out += kCsvLineBreak;
    }
}

int WriteRealBlockCsv(std::FILE* file, const RealBlockData& data) {
    if (!ValidSetting(data.setting)) return 0;
    CsvSink out(file);
    out.Put(kRealBlockHeader);
    out.Break();
    out.Put(FormatCsvDateTime(data.startTime));
    out.Put(FormatCsvDateTime(data.stopTime));
    out.Unit(data.setting);
    out.Put(',');
    out.PutInt(data.measInterval);
    out.Break();
    out.Break();
    out.Put(kRealRecordHeader);
    out.Break();
    for (std::size_t i = 0; i < data.raws.size(); ++i) {
        if (data.raws[i] == -1.0f) continue;  // no reading: its number is skipped
        out.PutInt(static_cast<std::int64_t>(i) + 1);
        out.Put(',');
        out.Figure(data.raws[i], data.setting);
        out.Break();
    }
    return out.Finish();
}

int WriteStdMemCsv(std::FILE* file, const StdMemImage& image) {
    const int blocks = StdBlockCount(image);
    // All settings are checked before the header goes out, so a refusal leaves the file as it was.
    for (int b = 0; b < blocks; ++b) {
        if (!ValidSetting(image[static_cast<std::size_t>(b)].summary.setting)) return 0;
    }
    CsvSink out(file);
    out.Put(kStdMemHeader);
    out.Break();
    for (int b = 0; b < blocks; ++b) {
        const StdMemBlock& block = image[static_cast<std::size_t>(b)];
        const int setting = block.summary.setting;
        const int records = StdRecordCount(image, b);
        for (int r = 0; r < records; ++r) {
            if (r == 0) {
                out.PutInt(b + 1);
                out.Put(',');
                out.Put(FormatCsvDateTime(block.summary.startTime));
                out.Put(FormatCsvDateTime(block.summary.stopTime));
                out.Unit(setting);
                out.Put(',');
            } else {
                // Empty number, start, stop and unit fields keep the later columns in place: the
                // record number is field 4, the figure 5 and the time 6, as ParseStdMemCsv reads
                // them. The empty field 0 tells it that the block goes on.
                out.Put(",,,,");
            }
            out.PutInt(r + 1);
            out.Put(',');
            out.Figure(block.records[r].raw, setting);
            out.Put(',');
            out.Put(FormatCsvTime(block.records[r].time));
            out.Break();
        }
    }
    return out.Finish();
}

int WriteAveMemCsv(std::FILE* file, const AveMemImage& image) {
    const int records = AveRecordCount(image);
    for (int r = 0; r < records; ++r) {
        if (!ValidSetting(image[static_cast<std::size_t>(r)].setting)) return 0;
    }
    CsvSink out(file);
    out.Put(kAveMemHeader);
    out.Break();
    for (int r = 0; r < records; ++r) {
        const MemSummary& m = image[static_cast<std::size_t>(r)];
        out.PutInt(r + 1);
        out.Put(',');
        out.Put(FormatCsvDateTime(m.startTime));
        out.Put(FormatCsvDateTime(m.stopTime));
        for (float raw : {m.last, m.max, m.min, m.ave}) {
            out.Figure(raw, m.setting);
            out.Put(',');
        }
        out.Unit(m.setting);
        out.Break();
    }
    return out.Finish();
}

bool CopyRealBlockData(int block, RealBlockData& out) {
    // One hold covers the index check and the copy, so the block cannot change in between for
    // anyone who respects the lock. displayInterval is not set.
    StoreLock lock;
    if (block < 0 || block >= BlockCount()) return false;
    out.startTime = StartTime(block);
    out.stopTime = StopTime(block);
    out.setting = BlockSetting(block);
    out.measInterval = MeasInterval(block);
    const int count = RecordCount(block);
    out.raws.resize(static_cast<std::size_t>(count));
    const int copied = CopyRecordRaws(block, 0, count, out.raws.data());
    // Cuts the list to what was really copied; a result below 0 leaves it empty.
    out.raws.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return true;
}

int WriteRealBlockCsv(std::FILE* file, int block) {
    RealBlockData data;
    if (!CopyRealBlockData(block, data)) return 0;
    return WriteRealBlockCsv(file, data);
}

int WriteStdMemCsv(std::FILE* file) {
    StdMemImage copy;
    {
        // The braces end the hold before any file output. With the write inside them, the store
        // would stay locked for as long as the disk takes.
        StoreLock lock;
        copy = stdImage;
    }
    return WriteStdMemCsv(file, copy);
}

int WriteAveMemCsv(std::FILE* file) {
    AveMemImage copy;
    {
        StoreLock lock;
        copy = aveImage;
    }
    return WriteAveMemCsv(file, copy);
}

int WriteDataSetCsv(std::FILE* file, int kind, int block) {
    switch (kind) {
        case kCsvRealBlock:
            return WriteRealBlockCsv(file, block);
        case kCsvStdMem:
            return WriteStdMemCsv(file);
        case kCsvAveMem:
            return WriteAveMemCsv(file);
        default:
            return 0;
    }
}

bool CanWriteDataSet(int kind, int block) {
    if (kind == kCsvStdMem || kind == kCsvAveMem) return true;
    if (kind != kCsvRealBlock) return false;
    // The answer holds while the lock does. The block may have changed by the time writing starts,
    // so the writer checks index and setting again.
    StoreLock lock;
    return block >= 0 && block < BlockCount() && ValidSetting(BlockSetting(block));
}
