// The digest hashed on threads of its own is the digest of every byte read, in order,
// whatever the sizes of the reads and wherever a buffer changes hands or a piece ends.
#include "transfers/hash_worker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/digest_hex.h"

namespace qnf::test {
namespace {

TEST(HashWorkerTest, EveryByteIsHashedInOrderWhateverTheReads) {
    struct Case {
        std::size_t total;
        std::size_t readSize;
        std::size_t shortBy;  // every third read comes this much short
    };
    const Case cases[] = {
        {0, 4096, 0},                    // nothing read
        {10 << 20, 4096, 0},             // many reads a buffer, several rings round
        {(3 << 20) + 7, 1 << 20, 1000},  // reads that end off a buffer's size
        {(2 << 20), 1 << 20, 0},         // the last read fills a buffer exactly
        {12345, 64 * 1024, 12344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " bytes in reads of " + std::to_string(c.readSize));
        std::string data(c.total, '\0');
        for (std::size_t i = 0; i < c.total; ++i) data[i] = static_cast<char>(i * 131 + i / 4099);
        HashWorker worker;
        ASSERT_TRUE(worker.Start("SHA256", c.readSize));
        std::size_t at = 0;
        for (int read = 0; at < c.total; ++read) {
            std::size_t n = std::min(c.readSize - (read % 3 == 2 ? c.shortBy : 0), c.total - at);
            char* into = worker.Space();
            std::memcpy(into, data.data() + at, n);
            worker.Filled(n);
            at += n;
        }
        EXPECT_EQ(worker.FinishHex(), Sha256(data));
    }
}

TEST(HashWorkerTest, CutsGiveTheDigestOfEachPiece) {
    const std::size_t total = (5 << 20) + 333;
    std::string data(total, '\0');
    for (std::size_t i = 0; i < total; ++i) data[i] = static_cast<char>(i * 7 + i / 1021);
    struct Case {
        std::vector<std::uint64_t> cuts;
        std::size_t bytes;  // how many of the bytes are handed in
    };
    const Case cases[] = {
        {{1 << 20, 3 << 20, 4 << 20}, total},            // cuts on buffer boundaries
        {{12345, (2 << 20) + 1, (5 << 20) + 1}, total},  // inside buffers
        {{1 << 20, 2 << 20}, 2 << 20},                   // the bytes end at a cut
        {{1 << 20, 4 << 20}, 3 << 20},                   // they end before the last cut
    };
    for (const Case& c : cases) {
        HashWorker worker;
        ASSERT_TRUE(worker.Start("SHA256", 4096, c.cuts));
        for (std::size_t at = 0; at < c.bytes; at += 4096) {
            std::size_t n = std::min<std::size_t>(4096, c.bytes - at);
            std::memcpy(worker.Space(), data.data() + at, n);
            worker.Filled(n);
        }
        std::vector<std::string> expected;
        std::uint64_t from = 0;
        for (std::uint64_t cut : c.cuts) {
            if (cut > c.bytes) break;
            expected.push_back(Sha256(data.substr(from, cut - from)));
            from = cut;
        }
        if (from < c.bytes) expected.push_back(Sha256(data.substr(from, c.bytes - from)));
        EXPECT_EQ(worker.FinishHexes(), expected) << c.cuts[0] << " " << c.bytes;
    }
}

// Cuts spread the pieces over several threads: each piece's digest is still that of its own
// bytes, in order, when every thread takes several pieces and the ring goes round many times
// with the reads waiting for free buffers, when one read passes more than one cut, and when
// the bytes end inside a piece far along.
TEST(HashWorkerTest, PiecesOnSeveralThreadsEachGetTheirOwnBytes) {
    struct Case {
        const char* what;
        std::size_t total;
        std::size_t readSize;
        std::vector<std::uint64_t> cuts;
    };
    std::vector<std::uint64_t> many;
    for (std::uint64_t at = 5 << 19; at < (40u << 20); at += 5 << 19) many.push_back(at);
    const Case cases[] = {
        {"sixteen pieces of 2.5 MiB, the ring round many times", 40 << 20, 64 * 1024, many},
        {"cuts closer together than one read",
         6 << 20,
         1 << 20,
         {100000, 200000, 300001, (1 << 20) + 5, 3 << 20}},
        {"the bytes end inside a later piece",
         (7 << 20) + 11,
         1 << 20,
         {2 << 20, 4 << 20, 6 << 20, 8 << 20, 10 << 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data(c.total, '\0');
        for (std::size_t i = 0; i < c.total; ++i) data[i] = static_cast<char>(i * 131 + i / 4099);
        HashWorker worker;
        ASSERT_TRUE(worker.Start("SHA256", c.readSize, c.cuts));
        for (std::size_t at = 0; at < c.total;) {
            std::size_t n = std::min(c.readSize, c.total - at);
            std::memcpy(worker.Space(), data.data() + at, n);
            worker.Filled(n);
            at += n;
        }
        std::vector<std::string> expected;
        std::uint64_t from = 0;
        for (std::uint64_t cut : c.cuts) {
            if (cut > c.total) break;
            expected.push_back(Sha256(data.substr(from, cut - from)));
            from = cut;
        }
        if (from < c.total) expected.push_back(Sha256(data.substr(from, c.total - from)));
        EXPECT_EQ(worker.FinishHexes(), expected);
    }
}

}  // namespace
}  // namespace qnf::test
