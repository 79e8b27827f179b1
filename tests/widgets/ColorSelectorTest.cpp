// The colour selector of the records screen, on the built scene.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/PrefKeys.h"
#include "platform/ui/UI.h"
#include "tests/match/MatchScene.h"
#include "widgets/ColorSelector.h"

using namespace vl;

namespace {

// The scene's store, counting the writes of the stored colour.
class CountingStore final : public KeyValueStore {
public:
    // Holds the wrapped store by reference, so that store has to outlive this object.
    explicit CountingStore(KeyValueStore& inner) : inner_(inner) {}
    int colourWrites = 0;

    int32_t getInt(std::string_view key) const override { return inner_.getInt(key); }
    void setInt(std::string_view key, int32_t value) override {
        // Counts the call and not a change of value: with one colour, a press writes 0 over 0 and
        // still counts as one write.
        if (key == PrefKeys::PlayerColorId) ++colourWrites;
        inner_.setInt(key, value);
    }
    std::string getString(std::string_view key) const override { return inner_.getString(key); }
    void setString(std::string_view key, std::string_view value) override { inner_.setString(key, value); }
    bool hasKey(std::string_view key) const override { return inner_.hasKey(key); }
    void remove(std::string_view key) override { inner_.remove(key); }
    std::vector<std::string> keys() const override { return inner_.keys(); }

private:
    KeyValueStore& inner_;
};

// Only red differs, 0, 0.1, 0.2 and so on, so comparing the preview with one entry tells which
// index is shown.
std::vector<Color> palette(int count) {
    std::vector<Color> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(Color{0.1f * static_cast<float>(i), 0.5f, 1, 1});
    return colours;
}

TEST(ColorSelector, StepsThroughTheListWithWrapAroundAndStoresEveryStep) {
    struct Case {
        const char* title;
        int colours;
        std::optional<int> stored;
        std::string presses; // n: next, p: previous
        int id;              // colorId afterwards, and the stored value when a press was made
        size_t shown;        // index of the preview's colour
    } cases[] = {
        {"no stored key: the first colour", 5, std::nullopt, "", 0, 0},
        {"a stored choice is shown", 5, 3, "", 3, 3},
        {"next from the last wraps to the first", 5, 4, "n", 0, 0},
        {"previous from the first wraps to the last", 5, 0, "p", 4, 4},
        {"one colour: next keeps it", 1, 0, "n", 0, 0},
        {"one colour: previous keeps it", 1, 0, "p", 0, 0},
        {"three nexts, the last value wins", 5, 1, "nnn", 4, 4},
        {"next then previous comes back", 3, 1, "np", 1, 1},
        {"an index past a shortened list shows the first colour", 3, 7, "", 7, 0},
        {"and next steps from the first colour shown", 3, 7, "n", 1, 1},
        {"and previous steps from it to the last", 3, 7, "p", 2, 2},
        {"a negative index is treated the same", 3, -2, "n", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        vl::test::MatchScene m;
        m.config.colors = palette(c.colours);
        // Written straight to the scene's store before the counter is in place, so preparing the
        // case is not counted as a write.
        if (c.stored) m.store.setInt(PrefKeys::PlayerColorId, *c.stored);
        m.launch();
        CountingStore counting(m.store);
        // Installed after launch() and before the first step, so a write made by the selector's
        // own set-up would be counted and fail the cases without presses.
        Services::setPrefs(&counting);
        m.step(); // the selector's set-up runs before its first frame
        auto* selector = m.scene->find("ColorSelector")->getComponent<ColorSelector>();
        ASSERT_NE(selector, nullptr);

        for (char press : c.presses) {
            if (press == 'n')
                selector->getNextColor();
            else
                selector->getPrevColor();
        }

        // The id and the shown index are checked apart because they can differ: with 3 colours and
        // 7 stored, colorId stays 7 while the preview shows colour 0, and only a press brings the
        // two together.
        EXPECT_EQ(selector->colorId, c.id);
        EXPECT_EQ(selector->bodyColor->color, m.config.colors[c.shown]);
        EXPECT_EQ(counting.colourWrites, static_cast<int>(c.presses.size())) << "stored at every step";
        if (!c.presses.empty()) {
            EXPECT_EQ(m.store.getInt(PrefKeys::PlayerColorId), c.id);
        } else {
            // A key that was absent must stay absent; reading its value could not tell a missing
            // key from a stored default.
            EXPECT_EQ(m.store.hasKey(PrefKeys::PlayerColorId), c.stored.has_value())
                << "showing writes nothing";
        }
        // The counter is a local of this iteration, so the global pointer goes back to the scene's
        // store before the counter is destroyed.
        Services::setPrefs(&m.store);
    }
}

} // namespace
