// The control socket's protocol: requests answered line by line and with data, refusals and
// failures told apart, a folder whose path is too long for a socket name, and a server that
// stops while a command streams.

#include "server/ops/control_socket.h"
#include "tests/server/support.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>

namespace server {
namespace {

using testing::TempDir;

struct Answer {
  ControlResult result;
  std::vector<std::string> lines;
  std::string data;
};

// Each call opens its own connection for one request. Lines and data are collected apart, so an
// Answer does not show how the two were interleaved.
Answer ask(const std::filesystem::path& dir, const nlohmann::json& request) {
  Answer a;
  auto client = ControlClient::connect(dir);
  if (!client) {
    a.result.error = "no server";
    return a;
  }
  a.result = client->run(
      request, [&](std::string_view line) { a.lines.emplace_back(line); },
      [&](std::string_view data) { a.data.append(data); });
  return a;
}

TEST(ControlSocket, AnswersLinesAndDataAndTellsRefusalsFromFailures) {
  TempDir top;
  // Longer than a socket name may be: reached through the folder's descriptor.
  auto dir = top.path();
  while (dir.string().size() < 150) dir /= "a-rather-long-folder-name";
  std::filesystem::create_directories(dir);
  // The length of 13 keeps the text beyond the NUL. The newline and the NUL would break a reply
  // that was split into lines or handled as a C string.
  const std::string binary = std::string("one\ntwo\0three", 13) + std::string(300000, 'x');
  std::filesystem::path blob = top.path() / "blob";
  {
    std::ofstream(blob, std::ios::binary) << binary;
  }
  ControlServer server(dir, [&](const nlohmann::json& request, ControlReply& reply) {
    const auto command = request["command"].get<std::string>();
    if (command == "echo") {
      // An empty line must arrive as a line of its own and not be dropped.
      reply.line("");
      reply.line(request.value("text", ""));
    } else if (command == "blob") {
      reply.line("before");
      reply.file(blob);
      reply.line("after");
    } else {
      // The exception's text becomes the client's error, with status 1.
      throw std::runtime_error("no such command " + command);
    }
  });
  struct stat st {};
  ASSERT_EQ(::stat(control_socket_file(dir).c_str(), &st), 0);
  // The mask drops the file type bits; what remains must grant access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto echo = ask(dir, {{"command", "echo"}, {"text", "ゴリラ {\"a\":1}"}});
  EXPECT_EQ(echo.result.status, 0) << echo.result.error;
  EXPECT_EQ(echo.lines, (std::vector<std::string>{"", "ゴリラ {\"a\":1}"}));

  auto blob_answer = ask(dir, {{"command", "blob"}});
  EXPECT_EQ(blob_answer.result.status, 0);
  EXPECT_EQ(blob_answer.lines, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(blob_answer.data, binary);

  auto failed = ask(dir, {{"command", "nope"}});
  EXPECT_EQ(failed.result.status, 1);
  EXPECT_EQ(failed.result.error, "no such command nope");
  // Status 2 marks a request turned down for its form, as opposed to a command that ran and threw.
  auto refused = ask(dir, {{"no command", 1}});
  EXPECT_EQ(refused.result.status, 2);
}

TEST(ControlSocket, AStaleSocketIsNoServerAndAStopEndsAStreamingCommand) {
  TempDir dir;
  {
    // What a crash leaves: a socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, control_socket_file(dir.path()).c_str());
    // Closing a bound socket does not remove its file, so the name stays behind with no listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
  }
  EXPECT_EQ(ControlClient::connect(dir.path()), nullptr);

  std::atomic<bool> streaming{false};
  // The server must start despite the stale file. Its handler loops without an exit, so only an
  // exception out of reply.line can end it when the server stops.
  auto server = std::make_unique<ControlServer>(dir.path(), [&](const nlohmann::json&, ControlReply& reply) {
    for (int sent = 1;; ++sent) {
      reply.line(std::string(1000, 'z'));
      streaming = streaming || sent >= 200;  // a few buffers' worth sent by now
    }
  });
  auto client = ControlClient::connect(dir.path());
  ASSERT_NE(client, nullptr);
  // The stop needs its own thread because run() below blocks this one until the reply ends. It
  // waits for 200 lines, so it lands in the middle of the stream.
  std::thread stopper([&] {
    while (!streaming) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.reset();
  });
  std::size_t lines = 0;
  const auto result = client->run({{"command", "forever"}}, [&](std::string_view) { ++lines; });
  stopper.join();
  // A reply cut short must count as a failure, even though lines arrived.
  EXPECT_EQ(result.status, 1);
  EXPECT_GT(lines, 0u);
  // Unlike the crash imitated above, an orderly stop removes the socket file.
  EXPECT_FALSE(std::filesystem::exists(control_socket_file(dir.path())));
}

}  // namespace
}  // namespace server
