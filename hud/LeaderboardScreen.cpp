/*
 * Fills and shows the leaderboard panel from one of two sources: the local service's best entries,
 * or the online service's ranked boards when online is set. show picks the source and opens the
 * panel. Online answers arrive later, so update compares a signature of the service's state with
 * the one last drawn and calls fillOnline when they differ. Tabs change board_ and today_ and
 * redraw from what the service holds. The move view swaps the boards for a transfer panel, whose
 * requests answer through callbacks.
 */
#include "hud/LeaderboardScreen.h"

#include <algorithm>
#include <ctime>

#include "hud/Toast.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/LocalGameService.h"
#include "platform/ui/Style.h"
#include "platform/ui/UI.h"
#include "services/SocialPlatformsManager.h"
#ifndef __EMSCRIPTEN__
#include "platform/sdk/HttpGameService.h"
#endif

namespace vl {

namespace {
const UiStyle STYLE;

void markTab(Button* tab, bool selected) {
    if (!tab) return;
    GameObject* o = tab->gameObject();
    if (auto* fill = o->getComponent<UIImage>()) fill->color = selected ? STYLE.accent : STYLE.subtle;
    if (GameObject* label = o->child(0))
        if (auto* caption = label->getComponent<UIText>())
            caption->color = selected ? STYLE.onAccent : STYLE.text;
}
} // namespace

void LeaderboardScreen::remapReferences(const ReferenceMap& m) {
    m(panel);
    for (auto& board : cells)
        for (auto*& c : board)
            m(c);
    m(localBoards);
    m(onlineBoards);
    for (Row& r : rows) {
        m(r.band);
        m(r.rank);
        m(r.name);
        m(r.value);
    }
    for (auto*& t : boardTabs)
        m(t);
    for (auto*& t : periodTabs)
        m(t);
    m(status);
    m(card);
    m(toast);
    m(moveButton);
    m(transferPanel);
    m(getCodeButton);
    m(codeText);
    m(codeField);
    m(useCodeButton);
    m(transferStatus);
}

// Callbacks hold a weak pointer to this token. Once onDestroy resets it, an answer that comes late
// can tell that the screen is gone.
void LeaderboardScreen::awake() { alive_ = std::make_shared<int>(0); }

void LeaderboardScreen::onDestroy() { alive_.reset(); }

void LeaderboardScreen::update() {
    // Bests submitted on the way in (after a sign-in) reach the service at its next
    // poll, before the following frame: fill the boards again then.
    if (refreshPending_) {
        refreshPending_ = false;
        show();
    }
    if (service && service->takeLeaderboardRequest()) {
        show();
        // Set after the check at the top of update, so the second fill happens in the next update
        // and not in this one.
        refreshPending_ = true;
    }
#ifndef __EMSCRIPTEN__
    if (!online) return;
    // Said once when it comes: the answer may arrive long after the player typed the name.
    const bool nameRefused = !online->nameProblem().empty();
    if (nameRefused && !nameProblemSaid_ && toast) toast->say(online->nameProblem());
    // Follows the present state, so once a refusal has cleared, a later one is said again.
    nameProblemSaid_ = nameRefused;
    if (online->takeLeaderboardRequest()) show();
    if (!panel || !panel->activeSelf()) return;
    // Answers arrive on later frames: refill when one has changed what the card says.
    const std::uint64_t signature = online->boardsVersion() * 8 + (online->offline() ? 1 : 0) +
                                    (online->fetchingBoards() ? 2 : 0) +
                                    (online->nameProblem().empty() ? 0 : 4);
    // fillOnline stores the same sum, so both must be put together alike, or the card would be
    // refilled every frame.
    if (signature != shownSignature_) fillOnline();
#endif
}

void LeaderboardScreen::show() {
    if (!panel) return;
    if (localBoards) localBoards->setActive(!online);
    if (moveButton) moveButton->gameObject()->setActive(online != nullptr);
    // Opening the screen returns to the boards, even if it was left on the transfer panel.
    showMove(false);
    fitCard();
#ifndef __EMSCRIPTEN__
    if (online) {
        // Asks for new rankings but doesn't wait: fillOnline draws what is held now, and update
        // redraws when the answer changes the signature.
        online->refreshBoards(today_ ? HttpGameService::Period::Day : HttpGameService::Period::All);
        fillOnline();
    } else
#endif
        fillLocal();
    // Shown last, when the rows already hold their new text.
    panel->setActive(true);
}

void LeaderboardScreen::showMove(bool moving) {
    // Without an online service there is nothing to move, so the transfer panel stays closed.
    moving_ = moving && online;
    if (onlineBoards) onlineBoards->setActive(online && !moving_);
    if (transferPanel) transferPanel->setActive(moving_);
    if (moveButton)
        if (GameObject* label = moveButton->gameObject()->child(0))
            if (auto* caption = label->getComponent<UIText>()) caption->text = moving_ ? "BOARDS" : "MOVE";
    if (moving_ && transferStatus) transferStatus->text.clear();
}

void LeaderboardScreen::getCode() {
#ifndef __EMSCRIPTEN__
    if (!online) return;
    if (transferStatus) transferStatus->text = "asking the game server\u2026";
    std::weak_ptr<int> alive = alive_;
    online->requestTransferCode([this, alive](bool ok, const std::string& text) {
        // Must come before any member is touched, since the captured this may no longer exist.
        if (alive.expired()) return;
        // On success text is the code; on failure it is the message to show.
        if (ok && codeText) codeText->text = text;
        if (transferStatus)
            transferStatus->text = ok ? "type it on the other device within 15 minutes" : text;
    });
#endif
}

void LeaderboardScreen::useCode() {
#ifndef __EMSCRIPTEN__
    if (!online || !codeField) return;
    if (transferStatus) transferStatus->text = "asking the game server\u2026";
    std::weak_ptr<int> alive = alive_;
    online->redeemTransferCode(codeField->text(), [this, alive](bool ok, const std::string& text) {
        if (alive.expired()) return;
        // Here text is the player's name on success and the message on failure. The field is
        // emptied on success alone, so a mistyped code can be corrected.
        if (transferStatus)
            transferStatus->text = ok ? "this device now plays as the player of " + text : text;
        if (ok && codeField) codeField->setText("");
    });
#endif
}

void LeaderboardScreen::fitCard() {
    if (!card) return;
    auto* shape = card->getComponent<UprightLayout>();
    auto* layout = card->getComponent<RectLayout>();
    if (!shape || !layout) return;
    // Both shapes get the height for the current source, so turning the screen keeps it. The shape
    // in force is then copied to the layout, which gives the card its new size at once.
    shape->sideways.sizeDelta.y = online ? onlineHeight : localHeight;
    shape->upright.sizeDelta.y = online ? onlineUprightHeight : localHeight;
    layout->sizeDelta = (shape->applied() ? shape->upright : shape->sideways).sizeDelta;
}

void LeaderboardScreen::hide() {
    if (panel) panel->setActive(false);
}

void LeaderboardScreen::showBoard(int board) {
    // board_ is later cast to the service's Board, so a value out of range is ignored here.
    if (board < 0 || board >= BOARDS) return;
    board_ = board;
    fillOnline();
}

void LeaderboardScreen::showToday(bool today) {
    today_ = today;
#ifndef __EMSCRIPTEN__
    // A new period asks the service for its rankings, whereas showBoard just redraws from those
    // already held.
    if (online) online->refreshBoards(today ? HttpGameService::Period::Day : HttpGameService::Period::All);
#endif
    fillOnline();
}

void LeaderboardScreen::fillLocal() {
    if (!service || !social) return;
    // The order matches the first index of cells. Index 1 is survival time, which is why its
    // values get an "s" below.
    const std::string* ids[BOARDS] = {&social->scoreLeaderboardID, &social->surviveTimeLeaderboardID,
                                      &social->killCountLeaderboardID};
    for (int b = 0; b < BOARDS; ++b) {
        auto entries = service->bestEntries(*ids[b], ROWS);
        for (int r = 0; r < ROWS; ++r) {
            if (!cells[b][r]) continue;
            // Slots past the last entry are written too, so text from an earlier fill doesn't
            // linger; an empty board says so in its first row.
            if (r < static_cast<int>(entries.size())) {
                scratch_ = std::to_string(r + 1) + ".  " + std::to_string(entries[r].value);
                if (b == 1) scratch_ += "s";
            } else {
                scratch_ = r == 0 ? "no entry yet" : "";
            }
            cells[b][r]->text = scratch_;
        }
    }
}

void LeaderboardScreen::setRow(int slot, const std::string& rank, const std::string& name,
                               const std::string& value, bool own) {
    Row& row = rows[slot];
    // Rows are reused for different players, so band, colour and weight are set on each call, and
    // a row that was the player's loses its highlight.
    if (row.band) row.band->color = own ? STYLE.playerRow : Color{0, 0, 0, 0};
    const Color ink = own ? STYLE.playerHighlight : STYLE.text;
    for (UIText* t : {row.rank, row.name, row.value}) {
        if (!t) continue;
        t->color = t == row.rank && !own ? STYLE.muted : ink;
        t->bold = own;
    }
    if (row.rank) row.rank->text = rank;
    if (row.name) row.name->text = name;
    if (row.value) row.value->text = value;
}

void LeaderboardScreen::fillOnline() {
#ifndef __EMSCRIPTEN__
    if (!online) return;
    // Multiplying by 8 leaves the three lowest bits for the flags: offline adds 1, fetching 2, a
    // name problem 4. Version 5 while fetching gives 42. Stored before drawing, it stops update
    // from refilling until something changes.
    shownSignature_ = online->boardsVersion() * 8 + (online->offline() ? 1 : 0) +
                      (online->fetchingBoards() ? 2 : 0) + (online->nameProblem().empty() ? 0 : 4);
    for (int b = 0; b < BOARDS; ++b)
        markTab(boardTabs[b], b == board_);
    markTab(periodTabs[0], !today_);
    markTab(periodTabs[1], today_);

    using Board = HttpGameService::Board;
    const auto& view = online->board(static_cast<Board>(board_),
                                     today_ ? HttpGameService::Period::Day : HttpGameService::Period::All);
    const char* unit = board_ == 1 ? "s" : "";
    auto valueText = [&](int64_t v) { return std::to_string(v) + unit; };
    const auto* me = view.me ? &*view.me : nullptr;
    // The player's row is recognised by rank and name together, as either alone could match
    // someone else's.
    auto isMe = [&](const HttpGameService::Row& r) { return me && r.rank == me->rank && r.name == me->name; };

    int slot = 0;
    auto put = [&](const HttpGameService::Row& r) {
        // Rows beyond the last slot are dropped, so a long list can't write past rows.
        if (slot < ONLINE_ROWS) setRow(slot++, std::to_string(r.rank), r.name, valueText(r.value), isMe(r));
    };
    // True as well when the player has no rank, since there is then no row to bring into view.
    const bool meInTop =
        !me || me->rank <= ONLINE_ROWS ||
        std::any_of(view.top.begin(),
                    view.top.begin() + std::min<std::ptrdiff_t>(view.top.size(), ONLINE_ROWS),
                    [&](const HttpGameService::Row& r) { return isMe(r); });
    if (meInTop) {
        for (const auto& r : view.top)
            put(r);
    } else {
        // The leaders, a gap, then the player with a neighbour each side.
        const int leaders = ONLINE_ROWS - 4;
        for (int i = 0; i < leaders && i < static_cast<int>(view.top.size()); ++i)
            put(view.top[static_cast<size_t>(i)]);
        setRow(slot++, "", "\u00b7 \u00b7 \u00b7", "", false);
        std::size_t at = 0;
        while (at < view.around.size() && !isMe(view.around[at]))
            ++at;
        // The neighbours may not include the player's row; the player is then shown alone below
        // the gap.
        if (at == view.around.size()) {
            put(*me);
        } else {
            // At either end of the list there is no neighbour on that side, and its slot is
            // blanked below.
            if (at > 0) put(view.around[at - 1]);
            put(view.around[at]);
            if (at + 1 < view.around.size()) put(view.around[at + 1]);
        }
    }
    // Said only once the rankings are known, so a board still loading isn't reported as empty.
    if (slot == 0 && view.known) setRow(slot++, "", "no one ranked yet", "", false);
    // Blanks the slots a longer board filled before.
    while (slot < ONLINE_ROWS)
        setRow(slot++, "", "", "", false);

    if (!status) return;
    // Stays empty if the time is unknown or can't be converted.
    char clock[16] = "";
    if (view.known) {
        const std::time_t at = static_cast<std::time_t>(view.fetchedAtUnix);
        std::tm local{};
        if (localtime_r(&at, &local)) std::strftime(clock, sizeof clock, "%H:%M", &local);
    }
    status->color = STYLE.muted;
    // The first case that holds wins: a refused name hides the offline notice, which hides the
    // updating one. An update is mentioned only while the rankings held aren't fresh.
    if (!online->nameProblem().empty()) {
        status->text = online->nameProblem();
        status->color = STYLE.accent;
    } else if (online->offline()) {
        status->text = view.known ? std::string("offline \u2014 last updated ") + clock
                                  : "offline \u2014 no rankings yet";
    } else if (!view.fresh && online->fetchingBoards()) {
        status->text = view.known ? std::string("updating\u2026 last updated ") + clock : "loading\u2026";
    } else if (view.known) {
        status->text = std::to_string(view.total) + (view.total == 1 ? " player" : " players") +
                       " \u00b7 updated " + clock;
    } else {
        status->text = "no rankings yet";
    }
    // Added to whichever status was chosen, once the rankings are known and the service has a
    // player without a rank in them.
    if (!me && view.known && online->hasPlayer()) status->text += " \u00b7 you are not ranked yet";
#endif
}

} // namespace vl
