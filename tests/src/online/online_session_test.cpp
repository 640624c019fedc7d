/*
 * Checks that a sealed session token opens again only with the same client key and user id, and
 * that a sign-up answer yields a session only if its id and token are usable. The settings helper
 * varies the client key alone, so a refusal after changing it has no other cause.
 */
#include "src/online/online_session.h"

#include <gtest/gtest.h>

namespace bongaro::online {
namespace {

NCMBSettings settings(const std::string& client_key) { return {"app", client_key, "host", "", ""}; }

TEST(OnlineSession, SealsTheTokenSoOnlyThisClientKeyAndUserOpenIt) {
  const auto sealed = seal_token(settings("k1"), "user0001", "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(sealed.find("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(unseal_token(settings("k1"), "user0001", sealed), "0123456789abcdef0123456789abcdef");
  EXPECT_FALSE(unseal_token(settings("k2"), "user0001", sealed).has_value()) << "another client key";
  EXPECT_FALSE(unseal_token(settings("k1"), "user0002", sealed).has_value()) << "another user";
  std::string tampered = sealed;
  // The replacement always differs from the character it replaces, so the sealed text really
  // changes.
  tampered[2] = tampered[2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(unseal_token(settings("k1"), "user0001", tampered).has_value());
  for (const char* broken : {"", "abc", "!!!!", "AAAA"}) {
    EXPECT_FALSE(unseal_token(settings("k1"), "user0001", broken).has_value()) << broken;
  }
}

TEST(OnlineSession, ReadsTheSignUpAnswerAndRefusesWhatCannotBeUsed) {
  const auto s = parse_sign_up(R"({"objectId":"abcDEF0123456789","createDate":"x","sessionToken":"f00d"})");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->user_id, "abcDEF0123456789");
  EXPECT_EQ(s->token, "f00d");
  // In the raw string \n is JSON's own escape and becomes a line break only in parsing.
  for (const char* bad : {"", "[]", R"({"objectId":"a"})", R"({"sessionToken":"t"})",
                          R"({"objectId":"a/b","sessionToken":"t"})", R"({"objectId":"a","sessionToken":"t t"})",
                          R"({"objectId":"a","sessionToken":"line\nbreak"})", R"({"objectId":"a","sessionToken":7})"}) {
    std::string why;
    EXPECT_FALSE(parse_sign_up(bad, &why).has_value()) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
}  // namespace bongaro::online
