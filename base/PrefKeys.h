#pragma once

// Every key the game keeps in the stored preferences, named once.
namespace vl::PrefKeys {

inline constexpr const char* PlayerName = "PlayerName";
inline constexpr const char* TutorialSeen = "TutorialSeen";
inline constexpr const char* IsFirstPlay = "IsFirstPlay";
inline constexpr const char* RatePopUpShowed = "RatePopUpShowed";
inline constexpr const char* SessionCount = "SessionCount";
inline constexpr const char* AppSessionCount = "AppSessionCount";
inline constexpr const char* GameRated = "GameRated";
inline constexpr const char* FacebookLiked = "FacebookLiked";
// The player's control layout (ControlChoice in match/ControlScheme.h).
inline constexpr const char* ControllerId = "ControllerId";
inline constexpr const char* PlayerColorId = "PlayerColorId";
inline constexpr const char* LastKill = "LastKill";
inline constexpr const char* LastScore = "LastScore";
inline constexpr const char* LastSurviveTime = "LastSurviveTime";
inline constexpr const char* BestKill = "BestKill";
inline constexpr const char* BestScore = "BestScore";
inline constexpr const char* BestSurviveTime = "BestSurviveTime";
inline constexpr const char* TotalKillCount = "TotalKillCount";
// Set once the player has closed the how-to-play card; "TutorialSeen" cannot tell,
// since the match manager stores it at every start-up.
inline constexpr const char* HowToPlaySeen = "HowToPlaySeen";
// 1 once the player has switched the minimap off in the settings; absent, it shows.
inline constexpr const char* MinimapHidden = "MinimapHidden";
// The settings' sound switch and vibration switch: 1 once switched off; absent, on.
inline constexpr const char* SoundOff = "SoundOff";
inline constexpr const char* VibrationOff = "VibrationOff";
// The effects' volume in percent, 0 to 100; absent, FeedbackChoice's default.
inline constexpr const char* EffectsVolume = "EffectsVolume";
// The daily arena's bests, apart from the all-time ones: the day they belong to
// (DailyArena::isDate) and its best kills, score and seconds; a new day starts them at 0.
inline constexpr const char* DailyDate = "DailyDate";
inline constexpr const char* DailyBestKill = "DailyBestKill";
inline constexpr const char* DailyBestScore = "DailyBestScore";
inline constexpr const char* DailyBestSurviveTime = "DailyBestSurviveTime";
// Spelled so in every store written so far; renaming it would sign every player out.
inline constexpr const char* Logedin = "Logedin";

} // namespace vl::PrefKeys
