// The disc set: labels and numbers, selecting and setting slots, and the
// sibling rewrites of autofill.
#include <cstring>
#include <string>

#include "tests/launcher/model/model_fixture.h"

namespace {

// The list is a member so that the pointer placed in the host record stays valid after with_discs
// returns, until the next call replaces the list. Its entries borrow their label and path text, so
// the strings behind them must live in the calling test.
class DiscTest : public ModelTest {
protected:
    // Starts the shared model record again with this disc set. A null initial path means that no
    // image is given at start.
    void with_discs(std::vector<VivovaLauncherCDisc> list, const char* initial) {
        discs = std::move(list);
        VivovaLauncherCGameInfo g = host("PLAYSTATION");
        g.discs = discs.data();
        g.disc_count = static_cast<int32_t>(discs.size());
        init(&g, nullptr, initial);
    }
    std::vector<VivovaLauncherCDisc> discs;
};

// Slot 1 holds the source and slot 2 a path that does not exist, so autofill has to derive slot 2
// from the source's name. In "disc1 of disc 1.bin" the last marker is the one rewritten. "Disc
// 12.bin" stays unfilled although "Disc 22.bin" exists, because the 1 in 12 is not a disc number
// by itself.
TEST_F(DiscTest, AutofillRewritesTheSourceName) {
    struct Case {
        const char* source;
        const char* sibling;  // the file that exists; null: none
        const char* want;     // slot 2's path after autofill; null: unchanged
    } cases[] = {
        {"Game (Disc 1).chd", "Game (Disc 2).chd", "Game (Disc 2).chd"},
        {"game_cd1.bin", "game_cd2.bin", "game_cd2.bin"},
        {"DISC 1.cue", "DISC 2.cue", "DISC 2.cue"},
        {"Disc 12.bin", "Disc 22.bin", nullptr},
        {"Game CD 1.bin", "Game CD 2.bin", "Game CD 2.bin"},
        {"disc1 of disc 1.bin", "disc1 of disc 2.bin", "disc1 of disc 2.bin"},
        {"Game (Disc 1).chd", nullptr, nullptr},
        {"Game.chd", "Game.chd", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Clears the files of the previous row. Otherwise the "Game (Disc 2).chd" of the first row
        // would still be there for the later row that expects no sibling.
        std::filesystem::remove_all(dir + "/set");
        const std::string src = file(std::string("set/") + c.source, "1");
        // A row that names the source as its own sibling needs no second file; writing it would
        // just overwrite the source.
        if (c.sibling && std::strcmp(c.sibling, c.source) != 0) file(std::string("set/") + c.sibling, "2");
        const std::string missing = dir + "/set/missing.bin";
        with_discs({{1, nullptr, src.c_str()}, {2, nullptr, missing.c_str()}}, src.c_str());
        const int32_t filled = launcher_model_autofill_sibling_discs(model.get());
        EXPECT_EQ(filled, c.want ? 1 : 0);
        EXPECT_EQ(std::string(launcher_model_disc_path(model.get(), 1)),
                  c.want ? dir + "/set/" + c.want : missing);
        EXPECT_EQ(model->selected_disc, 0);
    }
}

TEST_F(DiscTest, LabelsNumbersAndReadiness) {
    const std::string a = file("a.cue", "a");
    // Number 0 means unnumbered: the position counts instead, so index 1 becomes number 2 and
    // index 2, with an empty label, becomes "Disc 3".
    with_discs({{1, "First", a.c_str()}, {0, nullptr, "gone/b.cue"}, {0, "", "c.cue"}}, nullptr);
    EXPECT_EQ(launcher_model_disc_count(model.get()), 3);
    EXPECT_STREQ(launcher_model_disc_label(model.get(), 0), "First");
    EXPECT_STREQ(launcher_model_disc_label(model.get(), 2), "Disc 3");
    EXPECT_STREQ(launcher_model_disc_label(model.get(), 3), "");
    EXPECT_EQ(launcher_model_disc_number(model.get(), 1), 2);
    EXPECT_EQ(launcher_model_disc_number(model.get(), -1), 0);
    EXPECT_STREQ(launcher_model_disc_suggested_name(model.get(), 1), "b.cue");
    EXPECT_EQ(launcher_model_disc_ready(model.get(), 0), 1);
    EXPECT_EQ(launcher_model_disc_ready(model.get(), 1), 0);
    EXPECT_EQ(launcher_model_discs_ready_count(model.get()), 1);
    EXPECT_STREQ(launcher_model_disc_path(model.get(), 5), "");
}

TEST_F(DiscTest, SelectingAndSettingSlots) {
    const std::string a = file("a.cue", "a"), b = file("b.cue", "b"), c = file("c.cue", "c");
    with_discs({{1, nullptr, a.c_str()}, {2, nullptr, b.c_str()}}, a.c_str());
    // The settings count discs from 1, while the model's selected_disc counts from 0.
    EXPECT_EQ(model->settings.selected_disc, 1);
    launcher_model_set_disc_path(model.get(), 1, c.c_str());
    EXPECT_EQ(std::string(model->image_path), a);
    launcher_model_select_disc(model.get(), 1);
    EXPECT_EQ(std::string(model->image_path), c);
    EXPECT_EQ(model->settings.selected_disc, 2);
    // A marker in the name shows that selecting the current slot again does not reload the image.
    std::strcpy(model->image_name, "touched");
    launcher_model_select_disc(model.get(), 1);
    EXPECT_STREQ(model->image_name, "touched");
    // A null path returns the slot to the host's path. The slot is selected, so the image goes
    // from c back to b with it.
    launcher_model_set_disc_path(model.get(), 1, nullptr);
    EXPECT_EQ(std::string(model->image_path), b);
    launcher_model_select_disc(model.get(), 7);
    EXPECT_EQ(model->selected_disc, 1);

    // An image named by stem picks its slot; an unknown one becomes the pick
    // of the selected slot.
    launcher_model_set_rom(model.get(), (dir + "/A.CUE").c_str());
    EXPECT_EQ(model->selected_disc, 0);
    const std::string other = file("other.cue", "o");
    launcher_model_set_rom(model.get(), other.c_str());
    EXPECT_EQ(model->selected_disc, 0);
    EXPECT_EQ(std::string(model->disc_paths[0]), other);
}

}  // namespace
