#include "transfers/part_record.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "frame/errors.h"
#include "platform/files.h"
#include "transfers/local_file.h"

namespace qnf {
namespace {

constexpr const char* kSuffix = ".qnfpart";
constexpr const char* kHeader = "qnfpart 1";
// A record names a few ranges per connection; anything far larger is not ours.
constexpr std::size_t kLargestRecord = 64 * 1024;

std::string RecordName(const char* localFile) {
    return std::string(localFile) + kSuffix;
}

bool ReadWhole(const std::string& name, std::string* text) {
    LocalFile file;
    if (!file.OpenForReading(name.c_str())) return false;
    char chunk[4096];
    long n;
    while ((n = file.Read(chunk, sizeof chunk)) > 0) {
        text->append(chunk, static_cast<std::size_t>(n));
        if (text->size() > kLargestRecord) return false;
    }
    return n == 0;
}

// The spans of a record's text, or false when it is not one for `size`.
bool ParseRecord(const std::string& text, std::uint64_t size, std::vector<Span>* done) {
    std::size_t at = 0;
    auto nextLine = [&](std::string* line) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        *line = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string line;
    if (!nextLine(&line) || line != kHeader) return false;
    unsigned long long recorded = 0;
    if (!nextLine(&line) || std::sscanf(line.c_str(), "size %llu", &recorded) != 1) return false;
    if (recorded != size) return false;
    while (nextLine(&line)) {
        if (line.empty()) continue;
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llu %llu", &start, &end) != 2 || start >= end || end > size)
            return false;
        done->push_back({start, end});
    }
    return true;
}

}  // namespace

bool ReadPartRecord(const char* localFile, std::uint64_t size, std::vector<Span>* done) {
    done->clear();
    std::string text;
    if (ReadWhole(RecordName(localFile), &text)) {
        if (ParseRecord(text, size, done)) return true;
        done->clear();
        return FailZero(ERROR_FTP_FILECHANGED) != 0;
    }
    LocalFile file;
    if (!file.OpenForReading(localFile)) return true;
    std::uint64_t have = file.Size();
    if (have > size) return FailZero(ERROR_FTP_FILECHANGED) != 0;
    if (have > 0) done->push_back({0, have});
    return true;
}

namespace {

bool WriteRecord(const char* localFile, std::uint64_t size, const std::vector<Span>& done) {
    std::string text = std::string(kHeader) + "\n";
    char line[64];
    std::snprintf(line, sizeof line, "size %" PRIu64 "\n", size);
    text += line;
    for (const Span& span : done) {
        std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 "\n", span.start, span.end);
        text += line;
    }
    LocalFile file;
    return file.Create(RecordName(localFile).c_str()) && file.WriteAll(text.data(), text.size()) &&
           file.Close();
}

}  // namespace

void LeavePartRecord(const char* localFile, std::uint64_t size, const std::vector<Span>& done,
                     bool keepRecord) {
    if (keepRecord && WriteRecord(localFile, size, done)) return;
    // A record cut short would only fail the resume; none at all lets it
    // read the file's length.
    RemovePartRecord(localFile);
    std::uint64_t prefix = !done.empty() && done[0].start == 0 ? done[0].end : 0;
    LocalFile file;
    if (file.OpenForUpdate(localFile) && file.Size() > prefix) file.Resize(prefix);
}

void RemovePartRecord(const char* localFile) {
    platform::files::unlink(RecordName(localFile).c_str());
}

}  // namespace qnf
