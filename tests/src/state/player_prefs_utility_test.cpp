/*
 * Checks how int lists and int arrays become Base64 text of a binary record stream, and how that
 * text is read back. Expected bytes come from the stream tables, so writer and reader are each
 * compared with a separate description of the format and not just with each other. The later tests
 * go through the global preference store, where a value that cannot be read must load as empty,
 * leave a log line and stay stored as it was.
 */
#include "src/state/player_prefs_utility.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/platform/preference_store.h"
#include "src/state/base64.h"
#include "src/state/growable_buffer.h"
#include "tests/src/state/stream_tables.h"

namespace bongaro {
namespace {

using test::Bytes;

// Text that does not decode records a failure but still returns empty bytes, so the caller's own
// comparison runs and shows what was expected.
Bytes decoded(const std::string& text) {
  auto bytes = base64::decode(text);
  EXPECT_TRUE(bytes.has_value()) << "not Base64: " << text;
  return bytes.value_or(Bytes{});
}

std::string text_of(const Bytes& bytes) { return base64::encode(bytes); }

// Appends 1 to n, so size and change counter both end at n. The capacity grows by doubling: 4
// after the first append, 8 after the fifth, 16 after the ninth; with n = 0 the list has no slots.
IntList list_of_appends(int n) {
  IntList list;
  for (int i = 1; i <= n; ++i) list.add(i);
  return list;
}

TEST(Serialize, SevenIntArrayIsTheWholeFirstBufferInBase64) {
  const IntArray values = {5, -1, 0, 2147483647, -2147483648, 300, 7};
  // The text has 344 characters for 256 bytes: 75 carry the 56 stream bytes, 267 are the A that
  // stands for zero bits, and two are padding.
  const std::string text = PlayerPrefsUtility::Serialize(values);
  // Header, ArraySinglePrimitive (id 1, length 7, Int32, values), MessageEnd: 56 bytes, then zeros.
  EXPECT_EQ(text, "AAEAAAD/////AQAAAAAAAAAPAQAAAAcAAAAIBQAAAP////8AAAAA////fwAAAIAsAQAABwAAAAs" + std::string(265, 'A') +
                      "AA==");
  EXPECT_EQ(decoded(text), test::padded(test::int_array_stream({5, -1, 0, 2147483647, -2147483648, 300, 7}), 256));
}

TEST(Serialize, ListsCarryCapacityCounterAndTheWholeBuffer) {
  struct Case {
    int appends;
    Bytes expected;
    std::size_t chars;
  };
  // A list stream takes 205 bytes plus 4 for each slot of capacity. Eight slots give 237 bytes and
  // fit the first 256, while 16 give 269 and need 512. In Base64 that is 344 or 684 characters.
  const Case cases[] = {
      {0, test::padded(test::list_stream({}, 0, 0), 256), 344},
      {1, test::padded(test::list_stream({1, 0, 0, 0}, 1, 1), 256), 344},
      {8, test::padded(test::list_stream({1, 2, 3, 4, 5, 6, 7, 8}, 8, 8), 256), 344},
      // The ninth append doubles the capacity to 16; 269 bytes pass 256, so the buffer doubles.
      {9, test::padded(test::list_stream({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0}, 9, 9), 512), 684},
  };
  for (const Case& c : cases) {
    const std::string text = PlayerPrefsUtility::Serialize(list_of_appends(c.appends));
    EXPECT_EQ(text.size(), c.chars) << c.appends << " appends";
    EXPECT_EQ(decoded(text), c.expected) << c.appends << " appends";
  }
}

TEST(Serialize, ClearedListKeepsItsStaleSlotsAndCountsTheClear) {
  IntList list = list_of_appends(3);
  // Clearing changes the size and the counter but not the slots, so the old numbers are still
  // written out afterwards.
  list.clear();
  list.add(4);
  // Three appends, the clear and one append: counter 5; slots 1 and 2 still hold 2 and 3.
  EXPECT_EQ(decoded(PlayerPrefsUtility::Serialize(list)), test::padded(test::list_stream({4, 2, 3, 0}, 1, 5), 256));
}

TEST(GrowableBuffer, FirstWriteReservesFirstBlockThenDoublesOrFitsTheNeed) {
  GrowableBuffer buffer;
  EXPECT_EQ(buffer.capacity(), 0u);
  buffer.write(Bytes(1, 0xAA));
  EXPECT_EQ(buffer.capacity(), 256u);
  buffer.write(Bytes(299, 0xBB));  // needs 300: twice 256 is more
  EXPECT_EQ(buffer.capacity(), 512u);
  buffer.write(Bytes(1000, 0xCC));  // needs 1300: more than twice 512
  EXPECT_EQ(buffer.capacity(), 1300u);
  EXPECT_EQ(buffer.size(), 1300u);
  // The buffer is exactly full at 1300, so one more byte needs 1301, and doubling to 2600 covers
  // it.
  buffer.write(Bytes(1, 0xDD));
  EXPECT_EQ(buffer.capacity(), 2600u);
  // The first byte has been carried through three growths. Index 1301 lies past the written size,
  // which shows that bytes() spans the whole capacity and that unused space reads as zero.
  EXPECT_EQ(buffer.bytes()[0], 0xAA);
  EXPECT_EQ(buffer.bytes()[1300], 0xDD);
  EXPECT_EQ(buffer.bytes()[1301], 0x00);
}

TEST(Deserialize, LoadedListKeepsStoredCapacityStaleSlotsAndCounter) {
  // Capacity 3 is not one this game makes, so keeping it shows it is read, not recomputed.
  const auto result = PlayerPrefsUtility::Deserialize<IntList>(text_of(test::list_stream({7, 8, 9}, 2, 41)));
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_TRUE(result.value.has_value());
  IntList list = *result.value;
  EXPECT_EQ(list.elements(), (std::vector<std::int32_t>{7, 8}));
  EXPECT_EQ(list.capacity(), 3);
  EXPECT_EQ(list.version(), 41);
  list.add(5);  // fits in slot 2
  list.add(6);  // full: 3 doubles to 6
  // The 5 replaces the stale 9 in slot 2, and the 6 makes the list grow to six slots, the last two
  // zero. Two appends raise the counter from 41 to 43.
  EXPECT_EQ(decoded(PlayerPrefsUtility::Serialize(list)),
            test::padded(test::list_stream({7, 8, 5, 6, 0, 0}, 4, 43), 256));
}

TEST(Deserialize, BytesAfterMessageEndAreIgnored) {
  const Bytes stream = test::list_stream({4, 2, 3, 0}, 1, 5);
  Bytes junk = stream;
  // These bytes follow the end record and form no valid continuation, so reading on past the end
  // would turn a good stream into an error.
  junk.insert(junk.end(), {0x01, 0xFF, 0x0F, 0x00});
  for (const Bytes& bytes : {stream, test::padded(stream, 256), test::padded(stream, 1024), junk}) {
    const auto result = PlayerPrefsUtility::Deserialize<IntList>(text_of(bytes));
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_TRUE(result.value.has_value());
    EXPECT_EQ(result.value->elements(), std::vector<std::int32_t>{4});
    // The stale slots must come back as well, or saving the list again would produce different
    // bytes.
    EXPECT_EQ(result.value->storage(), (std::vector<std::int32_t>{4, 2, 3, 0}));
  }
}

TEST(Deserialize, IntArrayAndNullRoot) {
  const auto array = PlayerPrefsUtility::Deserialize<IntArray>(text_of(test::int_array_stream({3, 1, 4, 1, 5, 9, 2})));
  ASSERT_TRUE(array.ok()) << array.error;
  EXPECT_EQ(array.value, (IntArray{3, 1, 4, 1, 5, 9, 2}));

  // A null root is a valid stream: the result has no error and no value either. Callers must
  // therefore test the value as well as ok().
  Bytes null_root = test::header_record();
  null_root.push_back(0x0A);  // ObjectNull
  null_root.push_back(test::kMessageEnd);
  const auto list = PlayerPrefsUtility::Deserialize<IntList>(text_of(null_root));
  EXPECT_TRUE(list.ok()) << list.error;
  EXPECT_FALSE(list.value.has_value());
}

// Stream variants that must be refused, built from the valid list stream.
std::vector<std::pair<std::string, Bytes>> bad_list_streams() {
  const Bytes good = test::list_stream({1, 2, 0, 0}, 2, 2);
  // The parts are the header, record type, object id, name length, name, member count, member
  // names, member types and the reference to the items: 186 bytes in all. The size and the counter
  // take 4 bytes each, so the array record starts at 194.
  const std::size_t size_at = 17 + 1 + 4 + 1 + 126 + 4 + 22 + 6 + 5;  // the _size value
  const std::size_t items_at = size_at + 8;                           // the ArraySinglePrimitive record
  // Overwrites bytes in a copy without changing its length, so all other offsets stay right and
  // each case has one defect.
  auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  Bytes other_class = good;
  // The name text starts at 17 + 1 + 4 + 1 = 23. One changed character keeps the length at 126, so
  // the stream is still well formed and must be refused for its name.
  other_class[23 + 33] = 'X';  // "System.Collections.Generic.List`1[[XSystem..." at name offset 33
  // Deep enough that reading it by recursion without a limit would exhaust the stack.
  Bytes nested = test::header_record();
  // Each level adds 14 bytes and leaves its one member to be filled by the next record, so no
  // object is ever complete.
  for (int depth = 0; depth < 100000; ++depth) {
    // SystemClassWithMembersAndTypes id depth+1, name "N", one member "m" of type Object.
    test::put(nested, {0x04});
    // Ids run from 1 upwards without repeats, so a check for reused ids cannot be what refuses the
    // stream.
    test::put_i32(nested, depth + 1);
    test::put(nested, {0x01, 'N', 0x01, 0x00, 0x00, 0x00, 0x01, 'm', 0x02});
  }
  // Inside the array record, offset 1 is the id, 5 the length and 9 the element type. The name
  // length is stored seven bits to a byte, with the high bit meaning that more follows, hence the
  // runs of FF.
  return {
      {"empty", {}},
      {"no header first", Bytes(good.begin() + 17, good.end())},
      {"format version 2.0", patched(9, {0x02})},
      {"no MessageEnd", Bytes(good.begin(), good.end() - 1)},
      {"_size above the capacity", patched(size_at, {0x05, 0x00, 0x00, 0x00})},
      {"_size negative", patched(size_at, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"array length beyond the data", patched(items_at + 5, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"array length negative", patched(items_at + 5, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"_items of Single", patched(items_at + 9, {0x0B})},
      {"_items refers to a missing object", patched(size_at - 4, {0x03})},
      {"array record reuses the list's id", patched(items_at + 1, {0x01})},
      {"unknown record type", patched(items_at, {0x2A})},
      {"name length beyond the data", patched(22, {0xFF, 0xFF, 0xFF, 0xFF, 0x07})},
      {"name length prefix of six bytes", patched(22, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"member count beyond the data", patched(23 + 126, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"invalid binary type", patched(23 + 126 + 4 + 22, {0x09})},
      {"class of another name", other_class},
      {"objects nested 100000 deep", nested},
  };
}

TEST(Deserialize, RefusesDamagedStreamsWithAReason) {
  for (const auto& [name, bytes] : bad_list_streams()) {
    const auto result = PlayerPrefsUtility::Deserialize<IntList>(text_of(bytes));
    EXPECT_FALSE(result.ok()) << name;
    // A refused stream must not hand out a partly read list along with its error.
    EXPECT_FALSE(result.value.has_value()) << name;
  }
}

TEST(Deserialize, RefusesEveryTruncationOfAValidStream) {
  const Bytes good = test::list_stream({1, 2, 3, 4, 5, 6, 7, 8}, 8, 8);
  // Runs from no bytes up to 236 of the 237, so the last case lacks just the end record although
  // the list data before it is complete.
  for (std::size_t n = 0; n < good.size(); ++n) {
    const auto result = PlayerPrefsUtility::Deserialize<IntList>(text_of(Bytes(good.begin(), good.begin() + n)));
    EXPECT_FALSE(result.ok()) << "first " << n << " bytes";
  }
}

TEST(Deserialize, RootOfAnotherTypeIsAnError) {
  const std::string list_text = text_of(test::list_stream({1, 0, 0, 0}, 1, 1));
  const std::string array_text = text_of(test::int_array_stream({1, 2, 3}));
  Bytes string_root = test::header_record();
  test::put(string_root, {0x06, 0x01, 0x00, 0x00, 0x00, 0x02, 'h', 'i', test::kMessageEnd});  // BinaryObjectString "hi"

  const auto as_array = PlayerPrefsUtility::Deserialize<IntArray>(list_text);
  // The message must name the root that was found, so that a log line shows when a key holds the
  // wrong kind of collection.
  EXPECT_NE(as_array.error.find("the root is an int list"), std::string::npos) << as_array.error;
  const auto as_list = PlayerPrefsUtility::Deserialize<IntList>(array_text);
  EXPECT_NE(as_list.error.find("the root is an int array"), std::string::npos) << as_list.error;
  const auto from_string = PlayerPrefsUtility::Deserialize<IntList>(text_of(string_root));
  EXPECT_NE(from_string.error.find("the root is a string"), std::string::npos) << from_string.error;
  EXPECT_FALSE(PlayerPrefsUtility::Deserialize<IntList>("not base64!").ok());
}

// Gives each test its own empty store. TearDown clears the global pointer before store_ is
// destroyed with the fixture.
class StoredCollections : public ::testing::Test {
 protected:
  void SetUp() override { engine::set_preferences(&store_); }
  void TearDown() override { engine::set_preferences(nullptr); }
  engine::PreferenceStore store_;
};

TEST_F(StoredCollections, AbsentKeysLoadEmpty) {
  const IntList list = PlayerPrefsUtility::LoadList("props");
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.capacity(), 0);
  EXPECT_TRUE(PlayerPrefsUtility::LoadArray("historyDays").empty());
}

TEST_F(StoredCollections, SaveThenLoadGivesTheSameList) {
  IntList list = list_of_appends(5);
  PlayerPrefsUtility::SaveList("skins", list);
  const IntList loaded = PlayerPrefsUtility::LoadList("skins");
  // Comparing the storage covers all eight slots, including the three unused ones, and not just
  // the five elements.
  EXPECT_EQ(loaded.storage(), list.storage());
  EXPECT_EQ(loaded.size(), 5);
  EXPECT_EQ(loaded.version(), 5);
  PlayerPrefsUtility::SaveArray("historyDays", IntArray{1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(PlayerPrefsUtility::LoadArray("historyDays"), (IntArray{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(StoredCollections, UndecodableValuesLoadEmptyWithALogLineAndStayStored) {
  const Bytes stream = test::list_stream({1, 0, 0, 0}, 1, 1);
  // The cut falls inside the class name, which runs from byte 23 to 148. The text is still valid
  // Base64, so the failure has to come from reading the stream.
  const std::string truncated = text_of(Bytes(stream.begin(), stream.begin() + 40));
  store_.set_string("props", "%%% not base64 %%%");
  store_.set_string("skins", truncated);
  // A sound list stream under a key that is read as an array: the root type is wrong although the
  // bytes are intact.
  store_.set_string("historyDays", text_of(stream));
  store_.set_int("sounds", 12);
  Bytes null_root = test::header_record();
  test::put(null_root, {0x0A, test::kMessageEnd});  // ObjectNull as the root
  store_.set_string("tickets", text_of(null_root));
  engine::log::Capture capture;
  // Null decodes correctly, so it gets its own log message and is left out of the loop that looks
  // for decoding failures.
  EXPECT_EQ(PlayerPrefsUtility::LoadList("tickets").capacity(), 0);
  EXPECT_TRUE(capture.contains("state: stored \"tickets\" holds null instead of an int list; it loads as empty"));
  EXPECT_EQ(PlayerPrefsUtility::LoadList("props").size(), 0);
  EXPECT_EQ(PlayerPrefsUtility::LoadList("skins").size(), 0);
  EXPECT_TRUE(PlayerPrefsUtility::LoadArray("historyDays").empty());
  EXPECT_EQ(PlayerPrefsUtility::LoadList("sounds").size(), 0);
  for (const char* key : {"\"props\"", "\"skins\"", "\"historyDays\"", "\"sounds\""}) {
    EXPECT_TRUE(capture.contains(std::string("state: stored ") + key + " does not decode")) << key;
  }
  // The failed loads must leave the stored values as they were, including the int, which is not
  // turned into text.
  EXPECT_EQ(store_.get_string("props"), "%%% not base64 %%%");
  EXPECT_EQ(store_.get_string("skins"), truncated);
  EXPECT_EQ(store_.get_int("sounds"), 12);
}

}  // namespace
}  // namespace bongaro
