// Writes at an offset into one local file: the ranges of one download write through one
// descriptor from several threads at once.
#include "transfers/local_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace qnf::test {
namespace {

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kBlocks = 1024;
constexpr unsigned kWriters = 4;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each block is its own number's byte throughout, so that a block written at another's offset
// shows.
char BlockByte(std::size_t block) {
    return static_cast<char>('A' + block % 61);
}

// The writers take every fourth block, in small writes that interleave, as ranges do when
// they cross on the way in.
TEST(LocalFileWriteAt, ThreadsWritingInterleavedBlocksEachLandWhereAsked) {
    TempDir dir;
    const std::string path = dir / "ranges.bin";
    LocalFile file;
    ASSERT_TRUE(file.Create(path.c_str()));
    ASSERT_TRUE(file.Resize(kBlock * kBlocks));
    std::vector<std::thread> writers;
    std::vector<int> failed(kWriters, 0);
    for (unsigned w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (std::size_t block = w; block < kBlocks; block += kWriters) {
                const std::string bytes(kBlock, BlockByte(block));
                if (!file.WriteAt(block * kBlock, bytes.data(), bytes.size())) failed[w] = 1;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(failed, std::vector<int>(kWriters, 0));
    const std::string got = Contents(path);
    ASSERT_EQ(got.size(), kBlock * kBlocks);
    std::vector<std::size_t> wrong;
    for (std::size_t block = 0; block < kBlocks; ++block)
        if (got.substr(block * kBlock, kBlock) != std::string(kBlock, BlockByte(block)))
            wrong.push_back(block);
    EXPECT_TRUE(wrong.empty()) << "first wrong block: " << wrong.front();
}

// A write at an offset leaves the position for the next plain write where it was.
TEST(LocalFileWriteAt, LeavesTheFilePositionAlone) {
    TempDir dir;
    const std::string path = dir / "file.bin";
    LocalFile file;
    ASSERT_TRUE(file.Create(path.c_str()));
    ASSERT_TRUE(file.WriteAll("abcd", 4));
    ASSERT_TRUE(file.WriteAt(8, "XY", 2));
    ASSERT_TRUE(file.WriteAll("ef", 2));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Contents(path), std::string("abcdef\0\0XY", 10));
}

}  // namespace
}  // namespace qnf::test
