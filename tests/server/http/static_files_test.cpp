// The web game's folder served under /play/: what each path answers, compression, revalidation,
// and that nothing outside the folder is ever served.

#include "server/http/static_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <optional>

namespace server {
namespace {

using bongaro::testing::TempDir;

void write(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Gives the first header whose name matches exactly, case included. A missing header comes back as
// nullopt, so tests can tell "not sent" from "sent empty".
std::optional<std::string> header(const HttpResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::string gunzip(const std::string& bytes) {
  z_stream z{};
  // For zlib, 15 asks for the largest window and the added 16 makes it expect a gzip header and
  // trailer instead of zlib's own.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  // Everything is inflated in a single call, so the output must fit in this 1 MiB. A larger body
  // would not reach Z_STREAM_END; the biggest one here is 5004 bytes.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

HttpRequest get(std::string target, Headers headers = {}, std::string method = "GET") {
  HttpRequest r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.headers = std::move(headers);
  return r;
}

// A page folder beside files it must never hand out: a secret next to it, a symlink out of it.
class StaticFilesTest : public ::testing::Test {
 protected:
  // The files come before the links because a link can only be made in a folder that exists, and
  // the first write into play creates it. The long runs of one character give gzip something to
  // shrink.
  StaticFilesTest() {
    write(dir.path() / "secret.txt", "outside");
    write(play / "index.html", "<!doctype html><script src=\"index.js\"></script>" + std::string(2000, ' '));
    write(play / "index.js", "var Module = {};" + std::string(4000, ';'));
    // The length is given because the literal starts with a NUL byte and would otherwise make an
    // empty string.
    write(play / "index.wasm", std::string("\0asm", 4) + std::string(5000, 'w'));
    write(play / "index.data", std::string(3000, 'd'));
    write(play / "icon.png", "\x89PNG not really");
    write(play / "sub dir" / "a b.txt", "spaced");
    write(play / ".hidden", "dot file");
    // Of the three links, out.txt leads to a file outside and "up" to the folder above, so both
    // must answer 404. The last, inside.js, ends within play and must still be served, so refusing
    // every link would fail the test.
    std::filesystem::create_symlink(dir.path() / "secret.txt", play / "out.txt");
    std::filesystem::create_symlink(dir.path(), play / "up");
    std::filesystem::create_symlink(play / "index.js", play / "inside.js");
  }

  TempDir dir;
  // Built from dir, so it has to stay declared after it: members are initialised in declaration
  // order.
  std::filesystem::path play = dir.path() / "play";
};

TEST_F(StaticFilesTest, EachPathAnswersAsItShould) {
  // The third argument maps a name to contents made in memory. No env.js exists in the folder
  // here, so its 200 below comes from that map.
  StaticFiles files("/play/", play, {{"env.js", "window.bongaroEnv = {};\n"}});
  struct Case {
    std::string target;
    int status;
    std::string type;  // empty: not checked
  };
  // The refused paths try the same escapes in several spellings: plain dots, encoded dots, an
  // encoded slash (%2E%2E%2F decodes to ../), a backslash, a NUL before a harmless extension, and
  // broken percent escapes. All get the same 404 as a file that does not exist.
  const Case cases[] = {
      {"/play/", 200, "text/html; charset=utf-8"},
      {"/play/?args=--seed%201", 200, "text/html; charset=utf-8"},
      {"/play/index.html", 200, "text/html; charset=utf-8"},
      {"/play/index.js", 200, "text/javascript; charset=utf-8"},
      {"/play/index.wasm", 200, "application/wasm"},
      {"/play/index.data", 200, "application/octet-stream"},
      {"/play/icon.png", 200, "image/png"},
      {"/play/env.js", 200, "text/javascript; charset=utf-8"},
      {"/play/sub%20dir/a%20b.txt", 200, "text/plain; charset=utf-8"},
      {"/play/inside.js", 200, "text/javascript; charset=utf-8"},
      {"/play", 301, ""},
      {"/play/missing.js", 404, ""},
      {"/play/sub%20dir/", 404, ""},
      {"/play/sub%20dir", 404, ""},
      {"/play/../secret.txt", 404, ""},
      {"/play/%2e%2e/secret.txt", 404, ""},
      {"/play/%2E%2E%2Fsecret.txt", 404, ""},
      {"/play/sub%20dir/../../secret.txt", 404, ""},
      {"/play/..%5csecret.txt", 404, ""},
      {"/play/./index.js", 404, ""},
      {"/play//index.js", 404, ""},
      {"/play/.hidden", 404, ""},
      {"/play/out.txt", 404, ""},
      {"/play/up/secret.txt", 404, ""},
      {"/play/index.js%00.png", 404, ""},
      {"/play/%zz", 404, ""},
      {"/play/index.js%", 404, ""},
  };
  for (const auto& c : cases) {
    const auto r = files.answer(get(c.target));
    EXPECT_EQ(r.status, c.status) << c.target;
    if (!c.type.empty()) {
      EXPECT_EQ(r.content_type, c.type) << c.target;
    }
    // "outside" is the text of secret.txt, so this catches a leak in the body whatever the status
    // says.
    EXPECT_EQ(r.body.find("outside"), std::string::npos) << c.target;
  }
  EXPECT_EQ(files.answer(get("/play/sub%20dir/a%20b.txt")).body, "spaced");
  EXPECT_EQ(files.answer(get("/play/index.data")).body, std::string(3000, 'd'));
  // The redirect to the folder keeps the query as it was sent, with %20 still encoded, so the page
  // receives its arguments.
  const auto moved = files.answer(get("/play?script=wait%201"));
  EXPECT_EQ(header(moved, "Location"), "/play/?script=wait%201");
}

TEST_F(StaticFilesTest, CompressesForClientsThatTakeGzipAndNotForOthers) {
  StaticFiles files("/play/", play);
  const auto plain = files.answer(get("/play/index.wasm"));
  // gzip is neither first nor at full weight in this list, and must still be picked.
  const auto gz = files.answer(get("/play/index.wasm", {{"Accept-Encoding", "br, gzip;q=0.8"}}));
  EXPECT_EQ(header(plain, "Content-Encoding"), std::nullopt);
  EXPECT_EQ(header(gz, "Content-Encoding"), "gzip");
  EXPECT_EQ(gz.content_type, "application/wasm");
  EXPECT_LT(gz.body.size(), plain.body.size());
  EXPECT_EQ(gunzip(gz.body), plain.body);
  // Each representation has its own ETag, and caches keep them apart.
  EXPECT_NE(header(gz, "ETag"), header(plain, "ETag"));
  EXPECT_EQ(header(gz, "Vary"), "Accept-Encoding");
  // The plain answer needs Vary as well: without it a shared cache could hand the stored plain
  // copy to clients whatever encoding they ask for.
  EXPECT_EQ(header(plain, "Vary"), "Accept-Encoding");
  // A picture is compressed already.
  EXPECT_EQ(header(files.answer(get("/play/icon.png", {{"Accept-Encoding", "gzip"}})), "Content-Encoding"), std::nullopt);

  struct Case {
    std::string accept;
    bool gzip;
  };
  // A weight of zero is a refusal however it is written, so q=0.000 gives false while q=0.001
  // gives true. The coding's name is matched without regard to case, and x-gzip and * count as
  // gzip.
  for (const auto& c : {Case{"gzip", true}, Case{"gzip, deflate, br", true}, Case{"GZIP", true}, Case{"x-gzip", true},
                        Case{"*", true}, Case{"deflate, br", false}, Case{"gzip;q=0", false}, Case{"gzip; q=0.000", false},
                        Case{"gzip;q=0.001", true}, Case{"", false}, Case{"identity", false}}) {
    EXPECT_EQ(accepts_gzip(c.accept), c.gzip) << c.accept;
  }
}

TEST_F(StaticFilesTest, AnUnchangedFileIsNotSentAgainAndAChangedOneIs) {
  StaticFiles files("/play/", play);
  const auto first = files.answer(get("/play/index.js"));
  const auto etag = header(first, "ETag");
  // An assertion that stops the test, since etag is dereferenced below.
  ASSERT_TRUE(etag);
  EXPECT_EQ(header(first, "Cache-Control"), "no-cache");
  EXPECT_EQ(header(files.answer(get("/play/")), "Cache-Control"), "no-cache");
  // If-None-Match may list several tags; the match is deliberately not the first, so the whole
  // list has to be looked through.
  const auto again = files.answer(get("/play/index.js", {{"If-None-Match", "\"other\", " + *etag}}));
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(header(again, "ETag"), etag);
  // The gzipped copy's tag does not stand for the plain bytes.
  const auto gz = files.answer(get("/play/index.js", {{"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(files.answer(get("/play/index.js", {{"If-None-Match", *header(gz, "ETag")}})).status, 200);

  // The same StaticFiles object must notice this change without being rebuilt. The length changes
  // too, from 4016 bytes to 4029, so the two versions differ in more than their write time.
  write(play / "index.js", "var Module = {changed: true};" + std::string(4000, ';'));
  const auto changed = files.answer(get("/play/index.js", {{"If-None-Match", *etag}}));
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(header(changed, "ETag"), etag);
  // 29 is the length of the new opening text.
  EXPECT_EQ(changed.body.substr(0, 29), "var Module = {changed: true};");
}

TEST_F(StaticFilesTest, HeadAnswersAsGetAndOtherMethodsAreRefused) {
  StaticFiles files("/play/", play);
  const auto head = files.answer(get("/play/index.wasm", {}, "HEAD"));
  const auto full = files.answer(get("/play/index.wasm"));
  // The front sends the headers and length of the body and leaves the body out.
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, full.body);
  EXPECT_EQ(head.content_type, "application/wasm");
  const auto post = files.answer(get("/play/index.html", {}, "POST"));
  EXPECT_EQ(post.status, 405);
  // HTTP requires a 405 to name the methods that are allowed.
  EXPECT_EQ(header(post, "Allow"), "GET, HEAD");
}

TEST_F(StaticFilesTest, TheFolderWinsOverAGeneratedFileAndNoFolderServesNothing) {
  write(play / "env.js", "window.bongaroEnv = {own: 1};\n");
  StaticFiles files("/play/", play, {{"env.js", "generated"}});
  EXPECT_EQ(files.answer(get("/play/env.js")).body, "window.bongaroEnv = {own: 1};\n");

  // Without the folder even the generated env.js answers 404, with a text that tells an operator
  // what is wrong instead of a bare "not found".
  StaticFiles none("/play/", dir.path() / "no such folder", {{"env.js", "generated"}});
  EXPECT_FALSE(none.available());
  for (const char* target : {"/play/", "/play/index.html", "/play/env.js"}) {
    const auto r = none.answer(get(target));
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "The web game is not installed on this server.\n");
  }
  // handles() still claims the paths when there is no folder, so requests reach the explanation
  // above. The match ignores the query, starts at the beginning of the path and ends at a whole
  // segment: /player only shares letters with /play, and the last path has /play/ in the wrong
  // place.
  EXPECT_TRUE(none.handles("/play/?x=1"));
  EXPECT_TRUE(none.handles("/play"));
  EXPECT_FALSE(none.handles("/player"));
  EXPECT_FALSE(none.handles("/2013-09-01/classes/play/"));
}

}  // namespace
}  // namespace server
