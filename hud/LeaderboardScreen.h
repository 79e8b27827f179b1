#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"

namespace vl {

class Button;
class HttpGameService;
class InputField;
class LocalGameService;
class SocialPlatformsManager;
class Toast;
class UIImage;
class UIText;

// The rankings card, opened when the game service is asked to show its UI.
// - With the local service: the best five of each board, in three columns.
// - With the online service: one board at a time (score, time, kills; all-time or
//   today) with names, the leaders and the player's own row picked out, from the last
//   answer kept when the server cannot be reached.
class LeaderboardScreen : public Behaviour<LeaderboardScreen> {
public:
    static constexpr int BOARDS = 3;
    static constexpr int ROWS = 5;
    static constexpr int ONLINE_ROWS = 8;
    GameObject* panel = nullptr;
    UIText* cells[BOARDS][ROWS] = {};
    LocalGameService* service = nullptr;
    SocialPlatformsManager* social = nullptr;

    // The online layout; `online` null: the local one above.
    HttpGameService* online = nullptr;
    GameObject* localBoards = nullptr;
    GameObject* onlineBoards = nullptr;
    struct Row {
        UIImage* band = nullptr; // under the player's own row
        UIText* rank = nullptr;
        UIText* name = nullptr;
        UIText* value = nullptr;
    };
    Row rows[ONLINE_ROWS] = {};
    Button* boardTabs[BOARDS] = {};
    Button* periodTabs[2] = {}; // all-time, today
    UIText* status = nullptr;
    // Moving the player to another device: MOVE swaps the boards for a code to get
    // here and one to type from the other device.
    Button* moveButton = nullptr;
    GameObject* transferPanel = nullptr;
    Button* getCodeButton = nullptr;
    UIText* codeText = nullptr;
    InputField* codeField = nullptr;
    Button* useCodeButton = nullptr;
    UIText* transferStatus = nullptr;
    // Where the server's refusal of the player's name is said, over any screen.
    Toast* toast = nullptr;
    // The card, as tall as the layout shown needs (sideways; upright for the online one).
    GameObject* card = nullptr;
    float localHeight = 480, onlineHeight = 560, onlineUprightHeight = 560;

    void update() override;
    void show();
    void hide();
    void showBoard(int board);
    void showToday(bool today);
    void showMove(bool moving);
    void getCode();
    void useCode();
    [[nodiscard]] bool moving() const { return moving_; }
    void awake() override;
    void onDestroy() override;
    [[nodiscard]] int shownBoard() const { return board_; }
    [[nodiscard]] bool showingToday() const { return today_; }
    void remapReferences(const ReferenceMap& m) override;

private:
    void fitCard();
    void fillLocal();
    void fillOnline();
    void setRow(int slot, const std::string& rank, const std::string& name, const std::string& value,
                bool own);

    std::string scratch_;
    bool refreshPending_ = false;
    int board_ = 0;
    bool today_ = false;
    std::uint64_t shownSignature_ = 0;
    bool nameProblemSaid_ = false;
    bool moving_ = false;
    // Answers come on later frames: they look at this first, so a card gone is never touched.
    std::shared_ptr<int> alive_;
};

} // namespace vl
