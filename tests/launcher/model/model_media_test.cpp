// Memory cards, multitap, accessories, battery saves and the game password.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/model/model_binds.h"
#include "launcher/model/model_media.h"
#include "tests/launcher/model/model_fixture.h"

// Every fsync of this test program passes here, so a test can see whether a
// file reached the disk before another was removed.
namespace {
// Null switches the watch off. The pointer is borrowed from a test's own string, so the test sets
// it back to null before that string goes away.
const char* s_watched = nullptr;  // a file whose presence each fsync records
// Nothing here resets the count; a test zeroes it before the call it wants to measure.
int s_syncs_while_watched_exists = 0;
}  // namespace

// With C linkage the name is the C library's own, so calls the dynamic linker binds to fsync land
// here and the launcher code needs no hook of its own.
extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    // RTLD_NEXT looks past this program for the next fsync. Calling fsync by name would come
    // straight back here and recurse without end. The static keeps the lookup to one call.
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    // The stat comes before the real sync, so the count tells what was on disk when the sync was
    // asked for, not afterwards.
    if (s_watched && ::stat(s_watched, &st) == 0) ++s_syncs_while_watched_exists;
    // If the lookup found nothing, the sync is reported as done, so the code under test carries on
    // along its success path.
    return real ? real(fd) : 0;
}

namespace {

namespace fs = std::filesystem;

class ModelMedia : public ModelTest {
protected:
    // Eight players are enough for the multitap to be on offer; tests that need the other cases
    // pass a smaller count.
    VivovaLauncherCGameInfo psx(int players = 8) {
        VivovaLauncherCGameInfo g = host("PLAYSTATION");
        g.player_count = players;
        return g;
    }
};

struct PasswordCase {
    // The text as a player might type it, separators and stray line ends included.
    const char* entered;
    bool stored;
};

// Hyphens, spaces, tabs and line ends are skipped, and what remains must be exactly twelve digits
// from 1 to 8. The refused rows have eleven digits, a 9, a 0, thirteen digits, a letter and no
// text at all; none of them may create the file.
TEST_F(ModelMedia, PasswordsOfTwelveDigitsOneToEightAreStoredAsTheRecord) {
    const PasswordCase cases[] = {
        {"12345678-1234", true},   {" 1234 5678\t1234\r\n", true}, {"1234-5678-123", false},
        {"1234-5678-1239", false}, {"1234-5678-1230", false},      {"1234-5678-12341", false},
        {"1234x5678-1234", false}, {"", false},
    };
    for (const PasswordCase& c : cases) {
        const std::string save = dir + "/pass.sav";
        // Each case starts without a save, so a file found after the commit can only come from
        // this case.
        fs::remove(save);
        VivovaLauncherCGameInfo g = psx();
        g.password_label = "Password";
        g.password_save_path = save.c_str();
        g.password_save_offset = 100;
        init(&g);
        launcher_model_password_commit(model.get(), c.entered);
        EXPECT_EQ(fs::exists(save), c.stored) << c.entered;
        if (!c.stored) continue;
        const std::string bytes = read(save);
        ASSERT_EQ(bytes.size(), 2048u);  // the game's size when unset, zero-filled
        EXPECT_EQ(bytes.substr(0, 100), std::string(100, '\0'));
        // The length 9 is passed because the literal holds a zero byte: built from the pointer
        // alone, the string would end after the seven letters.
        EXPECT_EQ(bytes.substr(100, 9), std::string("VLKPASS\0\1", 9));
        const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
        // The digits are stored as the numbers 1 to 8, not as characters, right after the nine
        // header bytes: 100 + 9 = 109, up to byte 120.
        EXPECT_EQ(std::memcmp(bytes.data() + 109, digits, 12), 0);
        // The check byte is worked out again here, apart from the model's own code. It starts at 1
        // ^ 0x9A = 155; the next round gives 155 * 33 = 5115, cut to 251 in eight bits, and 251 ^
        // 2 = 249.
        uint8_t h = 1 ^ 0x9A;
        for (int i = 1; i < 12; ++i) h = uint8_t(uint8_t(h * 33) ^ digits[i]);
        // The check byte closes the record, which is 9 + 12 + 1 = 22 bytes long and fills 100 to
        // 121 here. The cast is needed because plain char may be signed.
        EXPECT_EQ(uint8_t(bytes[121]), h);
        // The model shows the digits regrouped in fours, whatever separators were typed.
        EXPECT_EQ(std::string(model->password_text), "1234-5678-1234");
    }
}

// The record needs 22 bytes from offset 90, so the file must reach 90 + 22 = 112 bytes. That wins
// over both the 10 bytes already there and the 100 the game asks for.
TEST_F(ModelMedia, APasswordSaveKeepsItsOtherBytesAndGrowsToHoldTheRecord) {
    const std::string save = file("pass.sav", std::string(10, 'Z'));
    VivovaLauncherCGameInfo g = psx();
    g.password_save_path = save.c_str();
    g.password_save_offset = 90;
    g.password_save_size = 100;  // too small for a record at 90
    init(&g);
    // Entered without separators and with the highest digit allowed; the hyphens in the text come
    // from the model.
    launcher_model_password_commit(model.get(), "888888888888");
    const std::string bytes = read(save);
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(bytes.substr(0, 10), std::string(10, 'Z'));
    EXPECT_EQ(bytes.substr(90, 7), "VLKPASS");
    EXPECT_EQ(std::string(model->password_text), "8888-8888-8888");
}

// The record goes into a new copy of the save that replaces it whole: the
// old file (seen here through a second name) is never written in place, so a
// stop mid-write leaves it as it was.
TEST_F(ModelMedia, APasswordRecordReplacesTheSaveWholeInsteadOfWritingIntoIt) {
    const std::string save = file("pass.sav", std::string(200, 'Z'));
    const std::string old_name = dir + "/pass.old";
    // A hard link gives the same file a second name. A write in place would show through pass.old,
    // while a replacement only moves the name pass.sav to a new file. Without the link the test
    // would prove nothing, hence the assert.
    ASSERT_EQ(0, ::link(save.c_str(), old_name.c_str()));
    VivovaLauncherCGameInfo g = psx();
    g.password_save_path = save.c_str();
    g.password_save_offset = 16;
    g.password_save_size = 200;
    init(&g);
    launcher_model_password_commit(model.get(), "123412341234");
    EXPECT_EQ(read(old_name), std::string(200, 'Z'));
    const std::string bytes = read(save);
    ASSERT_EQ(bytes.size(), 200u);
    EXPECT_EQ(bytes.substr(16, 7), "VLKPASS");
    EXPECT_EQ(bytes.substr(0, 16), std::string(16, 'Z'));
    // The record covers bytes 16 to 37, so everything from 40 on must still be the old filling:
    // 200 - 40 = 160 bytes.
    EXPECT_EQ(bytes.substr(40), std::string(160, 'Z'));
}

// No save path is set, so the twelve-digit rule does not apply and letters are accepted. The line
// end goes into the file only, not into the text the model keeps.
TEST_F(ModelMedia, WithOnlyAPasswordTextFileTheTextIsWrittenAsALine) {
    const std::string text = dir + "/pass.txt";
    VivovaLauncherCGameInfo g = psx();
    g.password_text_path = text.c_str();
    init(&g);
    launcher_model_password_commit(model.get(), "SECRET WORD");
    EXPECT_EQ(read(text), "SECRET WORD\n");
    EXPECT_EQ(std::string(model->password_text), "SECRET WORD");
}

TEST_F(ModelMedia, TurningTheMultitapOffMovesTheSelectionToTheLastVisiblePlayer) {
    VivovaLauncherCGameInfo g = psx(8);
    init(&g);
    ASSERT_EQ(launcher_model_multitap_available(model.get()), 1);
    // The multitap starts off, and then only two of the eight players are shown.
    EXPECT_EQ(launcher_model_visible_player_count(model.get()), 2);
    launcher_model_toggle_multitap(model.get());
    EXPECT_EQ(launcher_model_multitap_enabled(model.get()), 1);
    EXPECT_EQ(launcher_model_visible_player_count(model.get()), 8);
    // Players are counted from 0, so 4 is valid only while all eight are visible. With the
    // multitap off, 0 and 1 remain, and the selection must fall back to 1 instead of pointing at a
    // hidden player.
    model->config_player = 4;  // player 5
    launcher_model_toggle_multitap(model.get());
    EXPECT_EQ(launcher_model_visible_player_count(model.get()), 2);
    EXPECT_EQ(model->config_player, 1);
    // Two players or another console: no multitap.
    VivovaLauncherCGameInfo two = psx(2);
    init(&two);
    // A toggle on a game without the multitap must leave the setting alone, not just hide its
    // effect.
    launcher_model_toggle_multitap(model.get());
    EXPECT_EQ(model->settings.multitap, 0);
    VivovaLauncherCGameInfo n64 = host("NINTENDO 64");
    // Four players rule out the player count as the reason for the refusal; only the console
    // differs.
    n64.player_count = 4;
    init(&n64);
    EXPECT_EQ(launcher_model_multitap_available(model.get()), 0);
}

TEST_F(ModelMedia, MultitapAnalogNeedsAPadModeOtherThanAFixedAnalogOne) {
    VivovaLauncherCGameInfo g = psx(4);
    init(&g);
    ASSERT_EQ(launcher_model_multitap_analog_available(model.get()), 1);
    launcher_model_toggle_multitap_analog(model.get());
    EXPECT_EQ(launcher_model_multitap_analog_enabled(model.get()), 1);
    // One pad mode now holds for all players, and mode 2 takes the option away. The enabled query
    // must then give 0 as well, although nobody switched the setting off.
    model->pad_mode_per_player = false;
    model->default_pad_mode = 2;
    EXPECT_EQ(launcher_model_multitap_analog_available(model.get()), 0);
    EXPECT_EQ(launcher_model_multitap_analog_enabled(model.get()), 0);
    // The default mode is still 2, but with a mode for each player it no longer decides, so the
    // option returns.
    model->pad_mode_per_player = true;
    EXPECT_EQ(launcher_model_multitap_analog_available(model.get()), 1);
}

TEST_F(ModelMedia, SolarTextsAreTrimmedAndCutAndNumbersClamped) {
    VivovaLauncherCGameInfo g = psx();
    g.solar_offered = 1;
    init(&g);
    LauncherModel* m = model.get();
    launcher_model_set_solar_zip(m, " \t12345-678 ");
    EXPECT_EQ(std::string(m->settings.solar_zip), "12345-678");
    // Eighteen characters go in and fifteen are kept.
    launcher_model_set_solar_zip(m, "1234567890ABCDEFGH");
    EXPECT_EQ(std::string(m->settings.solar_zip), "1234567890ABCDE");
    // The blanks go first and the cut to seven characters follows. In the other order the leading
    // blank would use up a place and the Y would be lost.
    launcher_model_set_solar_country(m, " GERMANY-DE ");
    EXPECT_EQ(std::string(m->settings.solar_country), "GERMANY");
    // Null clears the text, as an empty one would.
    launcher_model_set_solar_country(m, nullptr);
    EXPECT_EQ(m->settings.solar_country[0], '\0');
    const struct {
        int in, level, sun;
    } nums[] = {{9, 8, 1200}, {-1, 0, 300}, {4, 4, 300}};
    for (const auto& n : nums) {
        // Levels run from 0 to 8: 9 is cut to 8 and -1 is raised to 0.
        launcher_model_set_solar_manual_step(m, n.in);
        EXPECT_EQ(m->settings.solar_level, n.level) << n.in;
    }
    // Full sun stays within 300 to 1200; a value inside, such as 800, is kept as it is.
    launcher_model_set_solar_full_sun(m, 100);
    EXPECT_EQ(m->settings.solar_full_sun, 300);
    launcher_model_set_solar_full_sun(m, 5000);
    EXPECT_EQ(m->settings.solar_full_sun, 1200);
    launcher_model_set_solar_full_sun(m, 800);
    EXPECT_EQ(m->settings.solar_full_sun, 800);
    launcher_model_set_solar_source(m, 7);
    EXPECT_EQ(m->settings.solar_source, 1);
    // Without the offer nothing changes.
    m->solar_offered = false;
    // Both new values would be valid, so only the withdrawn offer can keep the old ones in place.
    launcher_model_set_solar_full_sun(m, 1000);
    launcher_model_set_solar_zip(m, "99");
    EXPECT_EQ(m->settings.solar_full_sun, 800);
    EXPECT_EQ(std::string(m->settings.solar_zip), "1234567890ABCDE");
}

// Stands in for the host's card inspector. It clears the whole record first, so blocks it does not
// name read as free. Blocks 0, 4 and 14 must come back as the same bits of the mask: 1 + 16 +
// 16384 = 16401.
int inspect_three(const char*, VivovaLauncherCMemcard* out) {
    *out = VivovaLauncherCMemcard{};
    out->formatted = 1;
    out->block_used[0] = out->block_used[4] = out->block_used[14] = 1;
    return 1;
}

TEST_F(ModelMedia, CardPanelsShowTheSampleMasksOnlyWithoutAnInspector) {
    VivovaLauncherCGameInfo g = psx();
    init(&g);
    // 0x25 is 32 + 4 + 1, so blocks 0, 2 and 5 are shown as used. The second card's 0x09 means
    // blocks 0 and 3, and a slot past the two cards has none.
    EXPECT_EQ(launcher_model_memcard_blocks_used(model.get(), 0), 0x25);
    EXPECT_EQ(std::popcount(unsigned(launcher_model_memcard_blocks_used(model.get(), 0))), 3);
    EXPECT_EQ(launcher_model_memcard_blocks_used(model.get(), 1), 0x09);
    EXPECT_EQ(launcher_model_memcard_blocks_used(model.get(), 2), 0);
    const std::string card = dir + "/new.mcd";
    EXPECT_EQ(launcher_model_new_memcard(model.get(), 1, card.c_str()), 0);  // no inspector: 0
    EXPECT_EQ(fs::file_size(card), 131072u);
    // This flag is what lets the panel show an empty card instead of the sample mask, which would
    // be wrong for a card just made.
    EXPECT_TRUE(model->memcard_created[1]);
    EXPECT_EQ(launcher_model_memcard_blocks_used(model.get(), 1), 0);  // a fresh card
    EXPECT_EQ(std::string(model->settings.card2_path), card);
    // Another path may hold any card, so the mark of a fresh one must go.
    launcher_model_set_memcard_path(model.get(), 1, "/elsewhere.mcd");
    EXPECT_FALSE(model->memcard_created[1]);
    EXPECT_EQ(launcher_model_new_memcard(model.get(), 0, ""), 0);
    EXPECT_EQ(launcher_model_new_memcard(model.get(), 2, card.c_str()), 1);
    // The parent folder does not exist and is not created; the failure shows as -1.
    EXPECT_EQ(launcher_model_new_memcard(model.get(), 0, (dir + "/no/such/dir/c.mcd").c_str()), -1);

    g.memcard_inspect = inspect_three;
    init(&g);
    EXPECT_EQ(launcher_model_memcard_blocks_used(model.get(), 0), 0);  // no card path: not inspected
    // The card file made above is still on disk, and once the slot has a path the inspector's mask
    // is shown.
    launcher_model_set_memcard_path(model.get(), 0, card.c_str());
    EXPECT_EQ(launcher_model_memcard_blocks_used(model.get(), 0), (1u << 0) | (1u << 4) | (1u << 14));
}

TEST_F(ModelMedia, TheCardToggleKeepsOffAsMinusOneAcrossAReinit) {
    VivovaLauncherCGameInfo g = psx();
    init(&g);
    EXPECT_EQ(launcher_model_memcard_enabled(model.get(), 0), 1);
    launcher_model_toggle_memcard(model.get(), 0);
    EXPECT_EQ(model->settings.card1_enabled, -1);
    // Copied by value, because the next init sets up the model's settings anew from this record.
    const VivovaLauncherCSettings saved = model->settings;
    init(&g, &saved);
    EXPECT_EQ(model->settings.card1_enabled, -1);
    EXPECT_EQ(launcher_model_memcard_enabled(model.get(), 0), 0);
    EXPECT_EQ(launcher_model_memcard_enabled(model.get(), 1), 1);
    launcher_model_toggle_memcard(model.get(), 0);
    EXPECT_EQ(model->settings.card1_enabled, 1);
}

int s_tpak_calls = 0;
// Writes the paths it was given into the info bytes, so the test can read back what the model
// passed. A null save is replaced by a word, since printing null with %s is undefined.
int inspect_pak(const char* rom, const char* save, void* info) {
    ++s_tpak_calls;
    std::snprintf(static_cast<char*>(info), 152, "%s|%s", rom, save ? save : "(none)");
    return 1;
}

TEST_F(ModelMedia, TransferPaksFollowTheirChoiceAndAskTheInspector) {
    VivovaLauncherCGameInfo g = host("NINTENDO 64");
    g.player_count = 4;
    g.tpak_inspect = inspect_pak;
    init(&g);
    LauncherModel* m = model.get();
    ASSERT_EQ(launcher_model_pak_ports(m), 4);
    // Zeroed after init, so a call made while the model was set up does not count.
    s_tpak_calls = 0;
    launcher_model_set_tpak_rom(m, 1, "/roms/red.gb");
    EXPECT_EQ(m->settings.tpak_choice[1], 1);
    EXPECT_EQ(s_tpak_calls, 1);
    EXPECT_TRUE(m->tpak_info_valid[1]);
    EXPECT_STREQ(reinterpret_cast<const char*>(m->tpak_info[1].bytes), "/roms/red.gb|(none)");
    // Changing the save asks the inspector again, so the info always fits the present pair of
    // files.
    launcher_model_set_tpak_save(m, 1, "/saves/red.sav");
    EXPECT_STREQ(reinterpret_cast<const char*>(m->tpak_info[1].bytes), "/roms/red.gb|/saves/red.sav");
    // Choice 0 with a ROM counts as on; toggling turns it off.
    m->settings.tpak_choice[1] = 0;
    EXPECT_EQ(launcher_model_tpak_enabled(m, 1), 1);
    launcher_model_toggle_tpak(m, 1);
    EXPECT_EQ(m->settings.tpak_choice[1], -1);
    launcher_model_toggle_tpak(m, 1);
    EXPECT_EQ(m->settings.tpak_choice[1], 1);
    launcher_model_clear_tpak(m, 1);
    EXPECT_EQ(m->settings.tpak_rom_path[1][0], '\0');
    EXPECT_EQ(m->settings.tpak_choice[1], 0);
    EXPECT_FALSE(m->tpak_info_valid[1]);
    EXPECT_EQ(launcher_model_tpak_enabled(m, 1), 0);
    launcher_model_toggle_tpak(m, 1);  // no ROM: choice 0 turns on
    EXPECT_EQ(m->settings.tpak_choice[1], 1);
    launcher_model_set_tpak_rom(m, 4, "/roms/x.gb");  // beyond the ports
    // The two calls are the ROM and the save set on port 1. The toggles, the clear and the port
    // out of range have added none.
    EXPECT_EQ(s_tpak_calls, 2);
}

TEST_F(ModelMedia, ImportingABatterySaveKeepsThePreviousOneAsBak) {
    const std::string save = file("game.srm", "OLD");
    const std::string source = file("other.srm", std::string(20000, 'N'));
    VivovaLauncherCGameInfo g = host("SUPER NINTENDO");
    g.battery_save_path = save.c_str();
    init(&g);
    launcher_model_import_sram(model.get(), source.c_str());
    EXPECT_EQ(read(save), std::string(20000, 'N'));
    EXPECT_EQ(read(save + ".bak"), "OLD");
    // Clearing is a backup followed by a remove. There is one backup name, so the imported save
    // now overwrites OLD in it.
    launcher_model_clear_sram(model.get());
    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(read(save + ".bak"), std::string(20000, 'N'));
    // Nothing to clear, a missing source: nothing happens.
    launcher_model_clear_sram(model.get());
    // The source is missing, so the import must stop before it touches anything; the backup keeps
    // its 20000 bytes.
    launcher_model_import_sram(model.get(), (dir + "/missing.srm").c_str());
    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(fs::file_size(save + ".bak"), 20000u);
}

TEST_F(ModelMedia, ClearingABatterySaveFlushesTheBakBeforeTheRemove) {
    const std::string save = file("game.srm", "PRECIOUS");
    VivovaLauncherCGameInfo g = host("SUPER NINTENDO");
    g.battery_save_path = save.c_str();
    init(&g);
    s_watched = save.c_str();
    s_syncs_while_watched_exists = 0;
    launcher_model_clear_sram(model.get());
    s_watched = nullptr;
    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(read(save + ".bak"), "PRECIOUS");
    // The copy and its folder reach the disk while the save is still there.
    EXPECT_GE(s_syncs_while_watched_exists, 1);
}

TEST_F(ModelMedia, AFailedBakCopyLeavesTheSaveAsItWas) {
    const std::string save = file("game.srm", "PRECIOUS");
    const std::string source = file("other.srm", "NEW");
    // A folder under the backup's name makes the copy fail, since a file can neither be written
    // there nor be renamed over it.
    fs::create_directory(save + ".bak");  // the backup cannot be written
    VivovaLauncherCGameInfo g = host("SUPER NINTENDO");
    g.battery_save_path = save.c_str();
    init(&g);
    launcher_model_clear_sram(model.get());
    EXPECT_EQ(read(save), "PRECIOUS");
    // The import takes its backup first too, so it stops before the new bytes reach the save.
    launcher_model_import_sram(model.get(), source.c_str());
    EXPECT_EQ(read(save), "PRECIOUS");
    // No temporary file is left beside either.
    int entries = 0;
    // The comparison yields 0 or 1, so the sum counts the names that contain .tmp.
    for (const auto& e : fs::directory_iterator(dir)) entries += e.path().filename().string().find(".tmp") !=
                                                                  std::string::npos;
    EXPECT_EQ(entries, 0);
}

TEST_F(ModelMedia, ACopyIntoAnUnwritableFolderLeavesTheTargetWhole) {
    const std::string from = file("a.bin", "AAAA");
    // The result is 1 for a copy and 0 for a failure. A missing source must not empty a target
    // that already exists.
    EXPECT_EQ(lm_copy_file((dir + "/missing").c_str(), from.c_str()), 0);
    EXPECT_EQ(read(from), "AAAA");
    EXPECT_EQ(lm_copy_file(from.c_str(), (dir + "/no/such/b.bin").c_str()), 0);
    const std::string to = file("b.bin", "BB");
    EXPECT_EQ(lm_copy_file(from.c_str(), to.c_str()), 1);
    EXPECT_EQ(read(to), "AAAA");
}

TEST_F(ModelMedia, OffersGateTheToggles) {
    VivovaLauncherCGameInfo g = psx();
    init(&g);
    LauncherModel* m = model.get();
    // Each toggle once: without the offers nothing moves, with them each flips.
    auto toggle_all = [&](int32_t stylus, int32_t on) {
        launcher_model_toggle_virtual_stylus(m);
        launcher_model_toggle_msu1(m);
        launcher_model_toggle_integer_scale(m);
        launcher_model_toggle_hdpack(m);
        EXPECT_EQ(m->settings.stylus, stylus);
        EXPECT_EQ(m->settings.Msu1Enabled, on);
        EXPECT_EQ(m->settings.integer_scale, on);
        EXPECT_EQ(m->settings.hdpack_enabled, on);
    };
    toggle_all(0, 0);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m), 0);
    g.stylus_offered = g.msu1_offered = g.integer_scale_offered = g.hdpack_offered = 1;
    init(&g);
    // Fetched again after init, so the test does not rely on the earlier pointer.
    m = model.get();
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m), 1);  // 0 is on
    // The stylus starts at 0, which counts as on, so its first toggle goes to -1 and the second to
    // 1.
    toggle_all(-1, 1);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m), 0);
    toggle_all(1, 0);
    launcher_model_set_msu1_dir(m, std::string(600, 'd').c_str());
    // A path of 600 characters is cut to 511; the device name below is cut from 200 to 127.
    EXPECT_EQ(std::strlen(m->settings.Msu1Dir), 511u);
    launcher_model_set_hdpack_dir(m, "/packs/hd");
    EXPECT_EQ(std::string(m->settings.hdpack_dir), "/packs/hd");
    EXPECT_EQ(std::string(launcher_model_audio_device_label(m)), "(system default)");
    launcher_model_set_audio_device(m, std::string(200, 'a').c_str());
    EXPECT_EQ(std::strlen(launcher_model_audio_device_label(m)), 127u);
}

TEST_F(ModelMedia, HostManagedZapperFlagsAreWrittenAsOneOrMinusOne) {
    VivovaLauncherCGameInfo g = host("NINTENDO ENTERTAINMENT SYSTEM");
    g.zapper_offered = 1;
    g.bindings_in_settings = 1;
    VivovaLauncherCSettings s{};
    s.zapper_mouse = -1;  // off in the record
    init(&g, &s);
    // The flags the test reads are filled from the settings by this call, so it has to follow
    // init.
    launcher_binds_load(model.get(), nullptr, nullptr);
    EXPECT_FALSE(model->zapper_mouse);
    EXPECT_TRUE(model->zapper_crosshair);
    launcher_model_toggle_zapper_mouse(model.get());
    EXPECT_EQ(model->settings.zapper_mouse, 1);
    // Toggling one flag writes both: the crosshair was 0, which reads as on, and is now stored as
    // an explicit 1.
    EXPECT_EQ(model->settings.zapper_crosshair, 1);
    launcher_model_toggle_zapper_crosshair(model.get());
    EXPECT_EQ(model->settings.zapper_crosshair, -1);
    EXPECT_FALSE(model->zapper_crosshair);
}

}  // namespace

namespace {

TEST_F(ModelMedia, WithoutHostBindingsTheZapperFlagsGoToTheBindingFile) {
    VivovaLauncherCGameInfo g = host("NINTENDO ENTERTAINMENT SYSTEM");
    g.zapper_offered = 1;
    init(&g);
    launcher_binds_load(model.get(), nullptr, nullptr);
    ASSERT_TRUE(model->zapper_mouse);
    launcher_model_toggle_zapper_mouse(model.get());
    // Here the toggle itself writes the file; the test calls no separate save.
    const std::string ini = read(dir + "/keybinds.ini");
    EXPECT_NE(ini.find("mouse = false"), std::string::npos) << ini;
    EXPECT_EQ(model->settings.zapper_mouse, 0);  // the record is the host's business only when it manages bindings
}

}  // namespace
