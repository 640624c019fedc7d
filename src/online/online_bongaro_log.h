#pragma once
// The diagnostic lines of the ranking service (the full-width spaces are part of the texts).
namespace bongaro::online::log_text {

// Preconditions.
inline constexpr const char* kOffline = "エラー　オフライン";
inline constexpr const char* kUnregistered = "エラー　ユーザー未登録";
inline constexpr const char* kBadFestival = "エラー　指定祭番号";

// Outcomes of the requests.
inline constexpr const char* kCountFailed = "エラー　数取得失敗";
inline constexpr const char* kUserFailed = "エラー　ユーザー登録失敗";
inline constexpr const char* kUserSucceeded = "ユーザー登録成功";
inline constexpr const char* kRankFailed = "エラー　順位取得失敗";
inline constexpr const char* kRankSucceeded = "順位取得成功";
inline constexpr const char* kProfileFailed = "エラー　ユーザー情報取得失敗";
inline constexpr const char* kProfileSucceeded = "ユーザー情報取得成功";
inline constexpr const char* kRankingFailed = "エラー　ランキング情報取得失敗";
inline constexpr const char* kRankingSucceeded = "ランキング情報取得成功";
// The server no longer knows the player's session or record: it signs up and registers again.
inline constexpr const char* kDisowned = "エラー　サーバーにユーザー情報がありません　再登録します";
inline constexpr const char* kRegisteredAgain = "再登録成功 ";

// Followed by a value.
inline constexpr const char* kRankFor = "スコアに見合った順位を返す dayid=";
inline constexpr const char* kUploadIndex = "ユーザー情報送信　index";
inline constexpr const char* kSeparator = "-----------------------";
inline constexpr const char* kStreakToday = "連勝記録確認 Key.today=";
inline constexpr const char* kYesterday = "昨日の祭番号 ";
inline constexpr const char* kKingCount = "王者回数 ";
inline constexpr const char* kMask = "MASK　";

// The rank check.
inline constexpr const char* kRankCheck = "7日間の順位を求める";
inline constexpr const char* kRepair = "古い履歴データを修正";
inline constexpr const char* kFestival = "祭番号 ";

}  // namespace bongaro::online::log_text
