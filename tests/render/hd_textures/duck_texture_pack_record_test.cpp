// The DuckStation-layout pack record: fresh defaults, the cache reset, the
// worker's stop at destruction, and the text helpers of the config reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "render/hd_textures/duck_texture_pack_internal.h"
#include "tests/support/hd_pack_writer.h"

namespace {

// Exercises the pack record directly, without opening a pack from disk. One test compares a newly
// built record, and the configuration read back through the public call, with fixed values.
// Another dirties its cache state and clears it, and a third destroys a record while a thread
// waits on its worker. The last runs the text helpers over a table. Each test builds what it
// needs, so their order does not matter.
TEST(DuckTexturePackRecord, AFreshRecordHoldsEveryDefault) {
    const auto before = std::chrono::steady_clock::now();
    auto pack = std::make_unique<DuckTexturePack>();
    const auto after = std::chrono::steady_clock::now();

    EXPECT_EQ(pack->revision, 1u);
    EXPECT_EQ(duck_texture_pack_revision(pack.get()), 1u);
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_TRUE(pack->pending_sources.empty());
    EXPECT_EQ(pack->captured_bytes, 0u);
    EXPECT_EQ(pack->usage_records, 0u);
    EXPECT_EQ(pack->dumps_queued, 0u);
    // The ull suffix matters: 2048 << 20 is 2^31, which does not fit a 32-bit int.
    EXPECT_EQ(pack->worker.decode_budget, 2048ull << 20);
    EXPECT_EQ(pack->source_budget_bytes, 512ull << 20);
    EXPECT_EQ(pack->max_hash_cache_entries, 256u);
    EXPECT_EQ(pack->generation, 1u);
    EXPECT_EQ(pack->cache_epoch, 1u);
    EXPECT_EQ(pack->copy_pending, 0);
    EXPECT_EQ(pack->visit_stamp, 0u);
    EXPECT_EQ(pack->page_usage, 0u);
    // One index serves both shapes: 17 is page row 1, column 1, and also CLUT entry 17.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(pack->page_generation[i / 16][i % 16], 1u);
        EXPECT_EQ(pack->clut_generation[i], 1u);
        EXPECT_EQ(pack->clut_usage[i], 0u);
    }
    // Zeroed caches: a way of generation 0 can never match generation 1.
    for (size_t s = 0; s < duck_pack::k_fast_match_set_count; s += 1023)
        for (const auto& way : pack->fast_match_sets[s].ways) {
            EXPECT_EQ(way.generation, 0u);
            EXPECT_EQ(way.vram, nullptr);
            EXPECT_TRUE(way.matches.empty());
        }
    // A stride samples the table at entries 0, 4099, 8198 and so on instead of reading it whole.
    for (size_t e = 0; e < duck_pack::k_hash_rect_cache_entries; e += 4099) {
        EXPECT_EQ(pack->hash_rect_cache[e].epoch, 0u);
        EXPECT_EQ(pack->hash_rect_cache[e].hash, 0u);
    }
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(pack->dump_history, nullptr);
    EXPECT_TRUE(pack->dump_history->names.empty());
    // The constructor reads the clock somewhere between the two samples, so its one-second
    // deadline can be bounded from both sides but not compared exactly.
    EXPECT_GE(pack->checkpoint_deadline, before + std::chrono::seconds(1));
    EXPECT_LE(pack->checkpoint_deadline, after + std::chrono::seconds(1));

    DuckTextureConfig config;
    duck_texture_pack_get_config(pack.get(), &config);
    // Order matters: indices 0 to 2 are the write limits, 3 to 6 the dump thresholds, matched by
    // position with the expected values.
    const uint16_t integers[7] = {config.max_vram_write_splits,           config.max_vram_write_coalesce_width,
                                  config.max_vram_write_coalesce_height,  config.dump_texture_width_threshold,
                                  config.dump_texture_height_threshold,   config.dump_vram_write_width_threshold,
                                  config.dump_vram_write_height_threshold};
    const uint16_t expected[7] = {0, 0, 0, 16, 16, 128, 128};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(integers[i], expected[i]) << "integer option " << i;
    EXPECT_FALSE(config.dump_texture_pages);
    EXPECT_FALSE(config.dump_full_texture_pages);
    EXPECT_FALSE(config.dump_texture_force_alpha_channel);
    EXPECT_TRUE(config.dump_vram_write_force_alpha_channel);
    EXPECT_FALSE(config.dump_c16_textures);
    EXPECT_TRUE(config.reduce_palette_range);
    EXPECT_FALSE(config.convert_copies_to_writes);
    EXPECT_FALSE(config.replacement_scale_linear_filter);
    EXPECT_EQ(duck_texture_pack_linear_filter(pack.get()), 0);
}

TEST(DuckTexturePackRecord, ClearingTheCachesMakesEveryCachedMatchStale) {
    DuckTexturePack pack;
    pack.page_usage = 0xFFFF;
    pack.clut_usage[3] = 7;
    pack.invalidation_list.push_back({1, 2, 3, 4});
    pack.match_caches.push_back({64, 0, 1, 0, 480});
    pack.clear_caches();
    // Both counters step from 1 to 2, so anything stamped with the old values no longer equals
    // them.
    EXPECT_EQ(pack.cache_epoch, 2u);
    EXPECT_EQ(pack.generation, 2u);
    EXPECT_EQ(pack.page_usage, 0u);
    EXPECT_EQ(pack.clut_usage[3], 0u);
    EXPECT_TRUE(pack.invalidation_list.empty());
    EXPECT_TRUE(pack.match_caches.empty());
    // Tracking and generations of pages are not caches.
    EXPECT_EQ(pack.revision, 1u);
    EXPECT_EQ(pack.page_generation[0][0], 1u);
}

TEST(DuckTexturePackRecord, DestructionStopsAndJoinsAStartedWorker) {
    // Without a worker there is nothing to join.
    { DuckTexturePack idle; }

    // Declared before the pack, so it is destroyed after it and outlives the thread that writes to
    // it.
    std::atomic<bool> saw_stop{false};
    auto pack = std::make_unique<DuckTexturePack>();
    duck_pack::Worker& w = pack->worker;
    w.thread = std::thread([&w, &saw_stop] {
        std::unique_lock<std::mutex> lock(w.mutex);
        // The predicate is tested under the mutex before sleeping, so a stop set before this
        // thread arrives is not missed.
        w.cv.wait(lock, [&] { return w.stop != 0; });
        saw_stop = true;
    });
    // The destructor has to set the flag, wake the thread and join it; destroying a std::thread
    // that is still joinable would terminate the program.
    pack.reset();
    EXPECT_TRUE(saw_stop);
}

TEST(DuckTexturePackRecord, TrimUnquoteAndStem) {
    struct Case {
        const char* in;
        const char* trimmed;
        const char* unquoted;
    };
    // A comment starts at a # that follows a blank, so word#glued stays whole. Quotes come off
    // only as a matching pair around the whole trimmed text, which is why a quoted word followed
    // by a comment keeps its quotes.
    const Case cases[] = {
        {"  \"a # b\"  ", "\"a # b\"", "a # b"},
        {"word # more words", "word # more words", "word"},
        {"word\t# tab comment", "word\t# tab comment", "word"},
        {"word#glued", "word#glued", "word#glued"},
        {"'abc", "'abc", "'abc"},
        {"'", "'", "'"},
        {"\"\"", "\"\"", ""},
        {"' inner blanks '", "' inner blanks '", " inner blanks "},
        {"\"mixed'", "\"mixed'", "\"mixed'"},
        {"\"word\" # comment", "\"word\" # comment", "\"word\""},
        {" \t\r\n ", "", ""},
        {"\r\nvalue\r\n", "value", "value"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(duck_pack::trim(c.in), c.trimmed) << '[' << c.in << ']';
        // Gets the raw input, so unquote has to trim by itself while keeping blanks inside the
        // quotes.
        EXPECT_EQ(duck_pack::unquote(c.in), c.unquoted) << '[' << c.in << ']';
    }

    DuckTextureKey key = kelvane_test::duck_upload_key(DUCK_TEXTURE_C16, 0xABCDEF, 16, 8);
    // The hash is padded to 16 hex digits.
    EXPECT_EQ(duck_pack::stem(key), "texupload-C16-0000000000ABCDEF-16x8-0-0-16x8");
    // A key without width has no name, shown by an empty string.
    key.width = 0;
    EXPECT_EQ(duck_pack::stem(key), "");
}

}  // namespace
