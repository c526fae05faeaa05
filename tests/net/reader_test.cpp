#include "net/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <variant>
#include <vector>

#include "memory_stream.hpp"
#include "sample_messages.hpp"

namespace {

using net::protocol::Msg;
using net::session::ReadAhead;
using net::testing::frame;

// A stream that answers each read with the next scripted step: up to that many bytes of
// its input, or an error; once the script is done, the rest of the input in one piece.
struct Step {
  size_t bytes = 0;
  int error = 0;
};

class ScriptedStream final : public net::socket::Stream {
 public:
  ScriptedStream(std::vector<uint8_t> input, std::deque<Step> script)
      : input_(std::move(input)), script_(std::move(script)) {}

  net::socket::IoResult read_some(std::span<uint8_t> into) override {
    ++reads;
    largest_ask = std::max(largest_ask, into.size());
    size_t want = input_.size() - pos_;
    if (!script_.empty()) {
      const Step step = script_.front();
      script_.pop_front();
      if (step.error != 0) return {0, step.error};
      want = std::min(want, step.bytes);
    }
    const size_t n = std::min(want, into.size());
    if (n > 0) std::memcpy(into.data(), input_.data() + pos_, n);
    pos_ += n;
    return {n, 0};
  }
  net::socket::IoResult write_some(std::span<const uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return {bytes.size(), 0};
  }

  int reads = 0;
  size_t largest_ask = 0;
  std::vector<uint8_t> written;

 private:
  std::vector<uint8_t> input_;
  size_t pos_ = 0;
  std::deque<Step> script_;
};

std::vector<uint8_t> frames_of(const std::vector<Msg>& messages) {
  std::vector<uint8_t> bytes;
  for (const Msg& msg : messages) {
    std::vector<uint8_t> one = frame(msg.encode());
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

// Every message read through the adapter until the stream gives something else, and that.
struct Decoded {
  std::vector<Msg> messages;
  net::protocol::ReadResult last = net::protocol::NoMessage{};
};

Decoded decode_all(net::socket::Stream& stream) {
  Decoded out;
  for (;;) {
    out.last = Msg::read_from(stream);
    auto* msg = std::get_if<Msg>(&out.last);
    if (msg == nullptr) return out;
    out.messages.push_back(std::move(*msg));
  }
}

int io_error(const net::protocol::ReadResult& result) {
  const auto* error = std::get_if<net::protocol::IoError>(&result);
  return error == nullptr ? 0 : error->code;
}

// However the stream cuts its bytes, the frames come out whole and in order, and a whole
// batch of them costs one read of the stream, not one per frame.
TEST(ReadAhead, FramesComeOutWholeHoweverTheStreamCutsThem) {
  const std::vector<Msg> messages = net::testing::sample_messages();
  const std::vector<uint8_t> bytes = frames_of(messages);
  ASSERT_LT(bytes.size(), 4096u) << "the batch fits one read ahead";
  struct Case {
    const char* name;
    std::deque<Step> script;
    int most_reads;  // of the stream, its end included
  };
  const std::vector<Case> cases = {
      {"every frame in one read", {}, 2},
      {"one byte a read", std::deque<Step>(bytes.size(), Step{1, 0}), static_cast<int>(bytes.size()) + 1},
      {"cut inside the first length", {{2, 0}, {bytes.size(), 0}}, 3},
      {"cut inside a body", {{7, 0}, {bytes.size(), 0}}, 3},
      {"interrupted between pieces", {{5, 0}, {0, EINTR}, {bytes.size(), 0}}, 4},
  };
  for (const Case& c : cases) {
    ScriptedStream stream(bytes, c.script);
    ReadAhead ahead(stream, 4096);
    Decoded got = decode_all(ahead);
    EXPECT_EQ(got.messages, messages) << c.name;
    EXPECT_EQ(io_error(got.last), net::socket::ERR_UNEXPECTED_EOF) << c.name << ": the end between frames";
    EXPECT_LE(stream.reads, c.most_reads) << c.name;
  }
}

// The end of the stream or an error shows only once the bytes before it are handed out:
// the frames before it arrive, a frame cut short by it does not, and the error is its own.
TEST(ReadAhead, TheEndOrAnErrorInsideAFrameComesAfterTheWholeFramesBeforeIt) {
  const std::vector<Msg> messages = {Msg{Msg::PlayerLeft{4}}, Msg{Msg::Chat{1, "hello"}}, Msg{Msg::GoalDone{2}}};
  std::vector<uint8_t> bytes = frames_of(messages);
  const size_t cut = bytes.size() - 2;  // inside the last frame
  struct Case {
    const char* name;
    std::deque<Step> script;
    int error;
  };
  const std::vector<Case> cases = {
      {"the end of the stream", {{cut, 0}, {0, 0}}, net::socket::ERR_UNEXPECTED_EOF},
      {"a reset", {{cut, 0}, {0, ECONNRESET}}, ECONNRESET},
      {"a time-out", {{cut, 0}, {0, ETIMEDOUT}}, ETIMEDOUT},
  };
  for (const Case& c : cases) {
    ScriptedStream stream(bytes, c.script);
    ReadAhead ahead(stream, 4096);
    Decoded got = decode_all(ahead);
    EXPECT_EQ(got.messages, std::vector<Msg>(messages.begin(), messages.end() - 1)) << c.name;
    EXPECT_EQ(io_error(got.last), c.error) << c.name;
  }

  // An error before any byte is the first read's answer.
  ScriptedStream broken(bytes, {{0, ECONNRESET}});
  ReadAhead ahead(broken, 4096);
  EXPECT_EQ(io_error(Msg::read_from(ahead)), ECONNRESET);
}

// A body larger than the buffer is read into its place directly once the buffer is spent,
// and the frames after it are read ahead again.
TEST(ReadAhead, ABodyLargerThanTheBufferAndWritesPassThrough) {
  Msg::Chest chest;
  chest.slots.resize(200, net::protocol::SlotState{1, 2, 3});
  const std::vector<Msg> messages = {Msg{Msg::PlayerLeft{1}}, Msg{chest}, Msg{Msg::PlayerLeft{2}},
                                     Msg{Msg::GoalDone{3}}};
  const std::vector<uint8_t> bytes = frames_of(messages);
  ScriptedStream stream(bytes, {});
  ReadAhead ahead(stream, 64);
  Decoded got = decode_all(ahead);
  EXPECT_EQ(got.messages, messages);
  EXPECT_EQ(io_error(got.last), net::socket::ERR_UNEXPECTED_EOF);
  EXPECT_GT(stream.largest_ask, 64u) << "the big body went to the stream in one piece";
  EXPECT_LE(stream.reads, 5);

  ASSERT_FALSE(Msg{Msg::PlayerLeft{9}}.write_to(ahead));
  EXPECT_EQ(stream.written, frame(Msg{Msg::PlayerLeft{9}}.encode()));
}

}  // namespace
