// A logged-in client of the fake server that downloads one file over several connections,
// and the server's side of it: a patterned file served in paced chunks.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/portable.h"
#include "support/stream_fixture.h"

namespace qnf::test {

inline constexpr std::size_t kMiB = 1024 * 1024;

inline std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

// The file in 64 KiB chunks, a pause between them, so that every connection is still
// reading when the others start and a close before the end is one the server sees.
inline Download Paced(const std::string& data, Millis pause = Millis(3)) {
    Download download;
    for (std::size_t at = 0; at < data.size(); at += 64 * 1024)
        download.chunks.push_back(data.substr(at, 64 * 1024));
    download.pause = pause;
    return download;
}

inline std::vector<std::string> WithPrefix(const Lines& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// RETRs that wait for each other, so that the data flows only once the connections that
// should hold ranges have each taken one: on a loaded machine an extra session may log in
// late and find its range fetched or split already.
class RetrArrivals {
  public:
    void Arrive() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    void WaitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kWaitTimeout * 6, [&] { return count_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

class ParallelGetTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        dir = MakeTempDirectory("qnf-parallel-get");
        ASSERT_FALSE(dir.empty());
        target = dir + "/file.bin";
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        StreamTest::TearDown();
    }

    // A logged-in image-type client that may use `connections` connections.
    HCLIENT Client(UINT connections) {
        HCLIENT h = Login();
        EXPECT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        EXPECT_EQ(FtpSetTransferConnections(h, connections), 0);
        EXPECT_EQ(FtpGetTransferConnections(h), static_cast<INT>(connections));
        return h;
    }

    void Serve(const std::string& data, Millis pause = Millis(3)) {
        server.On("SIZE", "213 " + std::to_string(data.size()));
        server.On("RETR", Paced(data, pause));
    }

    std::optional<std::string> Contents() const {
        std::ifstream in(target, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every REST offset sent on any connection.
    std::multiset<std::string> RestOffsets() const {
        std::multiset<std::string> offsets;
        for (int i = 0; i < server.Connections(); ++i)
            for (const auto& line : WithPrefix(server.Commands(i), "REST ")) offsets.insert(line);
        return offsets;
    }

    // Disconnects and checks that every connection the client made ended, with QUIT unless
    // it was rebuilt on the way.
    void DisconnectAll(HCLIENT h, bool eachQuits = true) {
        ASSERT_EQ(FtpDisconnect(h), 0);
        for (int i = 0; i < server.Connections(); ++i) {
            EXPECT_TRUE(server.WaitForDisconnect(i)) << "connection " << i;
            Lines commands = server.Commands(i);
            if (eachQuits && !commands.empty() && commands[0].rfind("USER", 0) == 0) {
                EXPECT_EQ(commands.back(), "QUIT") << "connection " << i;
            }
        }
    }

    std::string dir;
    std::string target;
};

}  // namespace qnf::test
