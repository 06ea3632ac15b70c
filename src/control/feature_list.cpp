#include "control/feature_list.h"

#include <vector>

#include "platform/ascii_case.h"

namespace qnf {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string FeatureLines(std::string_view replyText) {
    std::vector<std::string_view> lines;
    while (!replyText.empty()) {
        std::size_t end = replyText.find('\n');
        lines.push_back(replyText.substr(0, end));
        if (end == std::string_view::npos) break;
        replyText.remove_prefix(end + 1);
    }
    std::string features;
    // Written as i + 1 < size because size is unsigned: for an empty text, size - 1 would wrap
    // round to a huge bound.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::string_view line = Trim(lines[i]);
        if (line.empty()) continue;
        features.append(line);
        features.push_back('\n');
    }
    return features;
}

bool ListsFeature(std::string_view lines, std::string_view word) {
    while (!lines.empty()) {
        std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        std::size_t blank = line.find(' ');
        std::string_view first = line.substr(0, blank);
        if (first.size() == word.size() &&
            platform::CompareIgnoringCase(first.data(), word.data(), word.size()) == 0)
            return true;
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace qnf
