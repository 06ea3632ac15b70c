#include "control/digest_reply.h"

#include <cctype>

#include "control/feature_list.h"

namespace qnf {
namespace {

constexpr DigestAlgorithm kAlgorithms[] = {
    {FTP_HASH_CRC32, "CRC32", "XCRC", 8},         {FTP_HASH_MD5, "MD5", "XMD5", 32},
    {FTP_HASH_SHA1, "SHA-1", "XSHA1", 40},        {FTP_HASH_SHA256, "SHA-256", "XSHA256", 64},
    {FTP_HASH_SHA512, "SHA-512", "XSHA512", 128},
};

std::string_view LastLine(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
    std::size_t lf = text.rfind('\n');
    return lf == std::string_view::npos ? text : text.substr(lf + 1);
}

std::string_view NextWord(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    std::size_t end = rest.find(' ');
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return word;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Hex digits only, lower-cased into out.
bool LowerHex(std::string_view word, std::string* out) {
    out->clear();
    for (char c : word) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        out->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return true;
}

bool ParseNumber(std::string_view digits, std::uint64_t* value) {
    if (digits.empty() || digits.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *value = v;
    return true;
}

bool DigestOfLength(std::string_view word, const DigestAlgorithm& algorithm, std::string* hex) {
    if (!LowerHex(word, hex) || hex->empty()) return false;
    // CRCs are sometimes printed without their leading zeros.
    if (algorithm.id == FTP_HASH_CRC32 && hex->size() < algorithm.hexDigits)
        hex->insert(0, algorithm.hexDigits - hex->size(), '0');
    return hex->size() == algorithm.hexDigits;
}

}  // namespace

const DigestAlgorithm* FindDigestAlgorithm(DWORD id) {
    for (const DigestAlgorithm& algorithm : kAlgorithms)
        if (algorithm.id == id) return &algorithm;
    return nullptr;
}

unsigned HashFeatureAlgorithms(std::string_view featureLines, DWORD* current) {
    *current = FTP_HASH_NONE;
    unsigned bits = 0;
    std::string_view lines = featureLines;
    while (!lines.empty()) {
        std::size_t lf = lines.find('\n');
        std::string_view line = lines.substr(0, lf);
        lines.remove_prefix(lf == std::string_view::npos ? lines.size() : lf + 1);
        std::string_view rest = line;
        if (!SameWord(NextWord(rest), "HASH")) continue;
        std::string_view list = NextWord(rest);
        while (!list.empty()) {
            std::size_t semicolon = list.find(';');
            std::string_view name = list.substr(0, semicolon);
            list.remove_prefix(semicolon == std::string_view::npos ? list.size() : semicolon + 1);
            bool marked = !name.empty() && name.back() == '*';
            if (marked) name.remove_suffix(1);
            for (const DigestAlgorithm& algorithm : kAlgorithms) {
                if (!SameWord(name, algorithm.hashName)) continue;
                bits |= 1u << algorithm.id;
                if (marked) *current = algorithm.id;
            }
        }
    }
    return bits;
}

bool ParseHashReply(std::string_view text, const DigestAlgorithm& algorithm, HashReply* out) {
    std::string_view rest = LastLine(text);
    if (!SameWord(NextWord(rest), algorithm.hashName)) return false;
    std::string_view range = NextWord(rest);
    std::size_t dash = range.find('-');
    if (dash == std::string_view::npos || !ParseNumber(range.substr(0, dash), &out->start) ||
        !ParseNumber(range.substr(dash + 1), &out->end))
        return false;
    return DigestOfLength(NextWord(rest), algorithm, &out->hex);
}

bool ParseXDigestReply(std::string_view text, const DigestAlgorithm& algorithm, std::string* hex) {
    std::string_view rest = LastLine(text);
    return DigestOfLength(NextWord(rest), algorithm, hex);
}

}  // namespace qnf
