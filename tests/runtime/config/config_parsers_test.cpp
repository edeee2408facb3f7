/*
 * Pins how configuration text becomes numbers, file stems, pad modes and launcher devices, down to
 * the wording of the refusals. Each test walks a local table of inputs and expected results and
 * calls the parsers directly, with no file or shared state, so a case can be added or removed
 * without affecting the others.
 */
#include "runtime/config/config_parsers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Kelvane;

// A minus sign negates modulo 2^32, so -1 reads as FFFFFFFF and -FFFFFFFF as 1. Reading stops at
// the first character that is not a hex digit: 12zz gives 0x12.
TEST(ConfigParsers, ParseHexAcceptsTheStandardConversionForms) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0x80010000", 0x80010000u}, {"80010000", 0x80010000u}, {"0XdeadBEEF", 0xDEADBEEFu}, {"12zz", 0x12u},
        {"  1f", 0x1Fu},             {"+10", 0x10u},            {"-1", 0xFFFFFFFFu},        {"-0x10", 0xFFFFFFF0u},
        {"FFFFFFFF", 0xFFFFFFFFu},   {"0", 0u},                 {"-FFFFFFFF", 1u},
        {"0x", 0u},  // the leading 0 is a digit; reading stops at the x
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, parse_hex(c.text, "f")) << c.text;
}

// The 32-bit limit applies to the magnitude before negation, so -100000000 is refused instead of
// wrapping to 0.
TEST(ConfigParsers, ParseHexRefusesWithTheFieldAndValueInTheMessage) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"zz", "config field 'addr': expected hex string, got 'zz' (stoul)"},
        {"", "config field 'addr': expected hex string, got '' (stoul)"},
        {"100000000", "config field 'addr': expected hex string, got '100000000' (stoul)"},
        {"-100000000", "config field 'addr': expected hex string, got '-100000000' (stoul)"},
        {"FFFFFFFFFFFFFFFFFFFF", "config field 'addr': expected hex string, got 'FFFFFFFFFFFFFFFFFFFF' (stoul)"},
    };
    for (const auto& c : cases) {
        // The handler also pins the exception type: std::stoul's own invalid_argument and
        // out_of_range are logic errors and would escape it.
        try {
            parse_hex(c.text, "addr");
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(c.message, e.what());
        }
    }
}

// The dot is part of the suffix, so a plain bin stays, while .bin alone leaves an empty stem.
TEST(ConfigParsers, DeriveOutStemDropsOnlyProgramSuffixes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"GAME.DAT", "GAME.DAT"}, {"MAIN.EXE", "MAIN"}, {".bin", ""},   {"main.Bin", "main"},
        {"SLUS_123.45", "SLUS_123.45"}, {"bin", "bin"}, {"x.exe.bak", "x.exe.bak"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, derive_out_stem(c.in)) << c.in;
}

// Words are not trimmed: " analog" takes the fallback 2 instead of 1. Recognised words get a
// fallback unlike their own value, so the two outcomes cannot be confused.
TEST(ConfigParsers, PadModeWordsOfBothReaders) {
    struct Case {
        const char* text;
        int fallback;
        int game;  // -1: refused
        int settings;
    } cases[] = {
        {"digital", 1, 2, 2}, {"DIGITAL", 1, 2, 2}, {"Analog", 2, 1, 1}, {"hybrid", 2, -1, 1},
        {" analog", 2, 2, 2}, {"", 7, 7, 7},        {"dual", 9, 9, 9},
    };
    for (const auto& c : cases) {
        if (c.game < 0) {
            try {
                pad_mode_from_string(c.text, c.fallback);
                ADD_FAILURE() << c.text;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ("[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, "
                             "not a game.toml value. Use \"analog\" or \"digital\" here.",
                             e.what());
            }
        } else {
            EXPECT_EQ(c.game, pad_mode_from_string(c.text, c.fallback)) << c.text;
        }
        EXPECT_EQ(c.settings, pad_mode_from_settings_string(c.text, c.fallback)) << c.text;
    }
    EXPECT_STREQ("digital", pad_mode_to_string(2));
    EXPECT_STREQ("analog", pad_mode_to_string(1));
    EXPECT_STREQ("analog", pad_mode_to_string(0));
}

TEST(ConfigParsers, LauncherDeviceNamesNormalise) {
    struct Case {
        const char* name;
        const char* normal;
        int source;
    } cases[] = {
        {" Keyboard \t", "keyboard", 1}, {"", "", 0},       {"   ", "", 0},          {"NONE", "none", 0},
        {"Xbox Pad 1", "xbox pad 1", 2}, {"none ", "none", 0}, {"key board", "key board", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.normal, normalize_launcher_device(c.name)) << c.name;
        // Takes the raw name, so it has to trim and lower-case by itself; otherwise "none " would
        // give 2.
        EXPECT_EQ(c.source, launcher_source_from_device(c.name)) << c.name;
    }
}
